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

PlannedFile BatchPlanner::Plan(const std::string& path, std::size_t i)
{
    engine::SystemError error;
    const engine::PathFacts facts = m_disk.Examine(path, true, error);
    if (facts.Kind != engine::PathKind::OrdinaryFile)
        return {};
    if (facts.Device != 0 || facts.Inode != 0) {
        const auto [at, added] =
            m_fileOwners.try_emplace({facts.Device, facts.Inode}, Owner{i, path});
        if (!added)
            return {PlannedAction::SameAs, at->second.Index, at->second.Path, {}};
    }
    // A check that writes nothing can't meet another's names: the file itself is told apart
    // by its identity above. Nothing more is kept for it.
    if (!m_writes.Copy)
        return {};
    // The names this check reads or writes: the file itself, its copy, its backup. For a
    // link they are those of the file it names, beside which the check writes.
    std::string file = path;
    if (m_disk.Examine(path, false, error).IsLink) {
        if (std::string resolved = m_disk.ResolveLinks(path, error); !resolved.empty())
            file = std::move(resolved);
    }
    std::vector<std::string> names{file};
    if (m_writes.Copy)
        names.push_back(engine::MendedCopyPath(file));
    if (m_writes.Copy && m_writes.Replace)
        names.push_back(engine::BackupPath(file));
    std::vector<NameKey> keys;
    for (const auto& name : names)
        keys.push_back(KeyOf(name, m_disk));
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (const auto at = m_nameOwners.find(keys[k]); at != m_nameOwners.end())
            return {PlannedAction::Refused, at->second.Index, at->second.Path, names[k]};
    }
    for (const auto& key : keys)
        m_nameOwners.emplace(key, Owner{i, path});
    return {};
}

std::vector<PlannedFile> PlanBatch(const std::vector<std::string>& files, const BatchWrites& writes,
                                   engine::Disk& disk)
{
    BatchPlanner planner(writes, disk);
    std::vector<PlannedFile> plan;
    plan.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
        plan.push_back(planner.Plan(files[i], i));
    return plan;
}

} // namespace cli
