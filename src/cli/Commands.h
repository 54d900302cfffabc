/*
 * Declares one factory per command of the command-line program. Each factory returns a new Command
 * that the caller owns; Command itself is only forward-declared here.
 */
#pragma once

#include "common/Namespaces.h"

#include <memory>

namespace tess::cli {

class Command;

// The commands of tessarin-cli, one file each.
std::unique_ptr<Command> MakeFillCommand();
std::unique_ptr<Command> MakePlaceholdersCommand();
std::unique_ptr<Command> MakeListCommand();
std::unique_ptr<Command> MakeProduceCommand();
std::unique_ptr<Command> MakeImportCommand();
std::unique_ptr<Command> MakeCheckCommand();
std::unique_ptr<Command> MakeBackupCommand();
std::unique_ptr<Command> MakeRestoreCommand();

} // namespace tess::cli
