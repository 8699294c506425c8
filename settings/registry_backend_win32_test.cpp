// The registry contract against the native registry: each test works in a key of its own under
// HKEY_CURRENT_USER\Software\Brevantix contract tests, deleted afterwards.

#include "registry_contract_test.h"
#include "test_support.h"

#include <atomic>
#include <string>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// sddl.h builds on the declarations of windows.h.
#include <sddl.h>

namespace settings::testing {
namespace {

constexpr const char* kTestsKey = "Software\\Brevantix contract tests";

// Leaves the key readable and deletable but lets nobody create sub-keys or set values in it.
void DenyWrites(const std::string& path)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, WRITE_DAC, &key), ERROR_SUCCESS);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(
        "D:P(A;;KRSDWD;;;WD)", SDDL_REVISION_1, &descriptor, nullptr));
    EXPECT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor), ERROR_SUCCESS);
    LocalFree(descriptor);
    RegCloseKey(key);
}

std::unique_ptr<ContractSandbox> MakeNativeSandbox()
{
    static std::atomic<int> counter{0};
    auto sandbox = std::make_unique<ContractSandbox>();
    sandbox->registry = MakeUserRegistry();
    sandbox->base = std::string(kTestsKey) + "\\" + std::to_string(GetCurrentProcessId()) + "-" +
                    std::to_string(++counter);
    const std::string base = sandbox->base;
    RegDeleteTreeA(HKEY_CURRENT_USER, base.c_str());
    sandbox->denyWrites = [base] { DenyWrites(base); };
    sandbox->cleanup = [base] {
        RegDeleteTreeA(HKEY_CURRENT_USER, base.c_str());
        RegDeleteKeyA(HKEY_CURRENT_USER, kTestsKey); // only once it is empty
    };
    return sandbox;
}

INSTANTIATE_TEST_SUITE_P(Native, RegistryContract,
                         ::testing::Values(ContractBackend{"Advapi32", MakeNativeSandbox}),
                         CaseName());

} // namespace
} // namespace settings::testing
