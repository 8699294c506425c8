#pragma once

// The contract every registry backend keeps: the statuses, types and buffer rules of open,
// create, query, set and close, and the layer's operations over them. The suite is written
// against RegistryBackend alone; each platform instantiates it with its backends
// (INSTANTIATE_TEST_SUITE_P(Name, RegistryContract, ::testing::Values(ContractBackend{...}))).

#include "settings/registry_backend.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace settings::testing {

// One test's registry: a backend and a key path of its own, missing at the start.
struct ContractSandbox
{
    std::unique_ptr<RegistryBackend> registry;
    RootKey root = kHkeyCurrentUser;
    std::string base;
    // Makes `base`, which exists by then, refuse to be written: creating (opening) it with the
    // layer's rights or writing a value in it fails with kAccessDenied. Empty when the backend
    // has no way to do so (the test is then skipped).
    std::function<void()> denyWrites;
    // Removes what the test left behind; run when the sandbox goes.
    std::function<void()> cleanup;

    ContractSandbox() = default;
    ContractSandbox(const ContractSandbox&) = delete;
    ContractSandbox& operator=(const ContractSandbox&) = delete;
    ~ContractSandbox()
    {
        registry.reset();
        if (cleanup)
            cleanup();
    }
};

struct ContractBackend
{
    std::string name;
    std::function<std::unique_ptr<ContractSandbox>()> make;
};

inline void PrintTo(const ContractBackend& backend, std::ostream* out)
{
    *out << backend.name;
}

class RegistryContract : public ::testing::TestWithParam<ContractBackend>
{
  protected:
    void SetUp() override { m_sandbox = GetParam().make(); }

    RegistryBackend& Registry() { return *m_sandbox->registry; }
    RootKey Root() const { return m_sandbox->root; }
    // `base`, or `base` and `sub` joined by a backslash.
    std::string Key(const std::string& sub = {}) const
    {
        return sub.empty() ? m_sandbox->base : m_sandbox->base + "\\" + sub;
    }
    ContractSandbox& Sandbox() { return *m_sandbox; }

  private:
    std::unique_ptr<ContractSandbox> m_sandbox;
};

} // namespace settings::testing
