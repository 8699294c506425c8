#include "cli/batch_plan.h"

#include "engine/scan/scan.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <tuple>
#include <utility>

namespace cli {

namespace {

// A name in a folder, independent of how the path spells the folder.
using NameKey = std::tuple<std::uint64_t, std::uint64_t, std::string>;

NameKey KeyOf(const std::string& path, engine::Disk& disk)
{
    const std::filesystem::path p(path);
    std::string folder = p.parent_path().string();
    if (folder.empty())
        folder = ".";
    std::string name = p.filename().string();
#ifdef _WIN32
    // Windows file names differ only by case name the same file.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
#endif
    engine::SystemError error;
    const engine::PathFacts facts = disk.Examine(folder, true, error);
    if (facts.Kind == engine::PathKind::Unexaminable || (facts.Device == 0 && facts.Inode == 0))
        return {0, 0, path}; // the folder can't be told: the path's text stands for the name
    return {facts.Device, facts.Inode, name};
}

} // namespace

std::vector<PlannedFile> PlanBatch(const std::vector<std::string>& files, const BatchWrites& writes,
                                   engine::Disk& disk)
{
    std::vector<PlannedFile> plan(files.size());
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> fileOwners;
    std::map<NameKey, std::size_t> nameOwners;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string& path = files[i];
        engine::SystemError error;
        const engine::PathFacts facts = disk.Examine(path, true, error);
        if (facts.Kind != engine::PathKind::OrdinaryFile)
            continue;
        if (facts.Device != 0 || facts.Inode != 0) {
            const auto [at, added] = fileOwners.try_emplace({facts.Device, facts.Inode}, i);
            if (!added) {
                plan[i] = {PlannedAction::SameAs, at->second, {}};
                continue;
            }
        }
        // The names this check reads or writes: the file itself, its copy, its backup. For a
        // link they are those of the file it names, beside which the check writes.
        std::string file = path;
        if (disk.Examine(path, false, error).IsLink) {
            if (std::string resolved = disk.ResolveLinks(path, error); !resolved.empty())
                file = std::move(resolved);
        }
        std::vector<std::string> names{file};
        if (writes.Copy)
            names.push_back(engine::MendedCopyPath(file));
        if (writes.Copy && writes.Replace)
            names.push_back(engine::BackupPath(file));
        std::vector<NameKey> keys;
        for (const auto& name : names)
            keys.push_back(KeyOf(name, disk));
        for (std::size_t k = 0; k < keys.size() && plan[i].Action == PlannedAction::Check; ++k) {
            if (const auto at = nameOwners.find(keys[k]); at != nameOwners.end())
                plan[i] = {PlannedAction::Refused, at->second, names[k]};
        }
        if (plan[i].Action == PlannedAction::Check) {
            for (const auto& key : keys)
                nameOwners.emplace(key, i);
        }
    }
    return plan;
}

} // namespace cli
