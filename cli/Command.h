#pragma once
// Commands of tessary-cli. Each command file registers itself with a static
// CommandRegistration: its name, a line saying what it does, and a setup that adds the
// command's options to its CLI11 app and returns what runs the command once they are parsed.

#include <CLI/CLI.hpp>

#include <functional>
#include <string>

namespace tessary::cli {

// Runs the command; returns the exit status.
using CommandRun = std::function<int()>;
using CommandSetup = std::function<CommandRun(CLI::App& command)>;

struct CommandRegistration {
  CommandRegistration(std::string name, std::string description, CommandSetup setup);
};

}  // namespace tessary::cli
