#pragma once
// A command of tessary-cli: its name and what it does (for the help), the options it adds to
// its CLI11 app, and what it does once they are parsed. main.cpp holds the list of commands.

#include <CLI/CLI.hpp>

#include <memory>
#include <string>
#include <utility>

namespace tessary::cli {

class Command {
 public:
  Command(std::string name, std::string description) : name(std::move(name)), description(std::move(description)) {}
  virtual ~Command() = default;

  // Adds the command's options to `app`, bound to the command's own members.
  virtual void addOptions(CLI::App& app) = 0;
  // Runs the command once its options are parsed; returns the exit status.
  virtual int execute() = 0;

  const std::string name;
  const std::string description;
};

// The commands, each made in its own file.
std::unique_ptr<Command> makeCollect();
std::unique_ptr<Command> makeConvert();
std::unique_ptr<Command> makeFetch();
std::unique_ptr<Command> makeGeocode();
std::unique_ptr<Command> makeTransform();

}  // namespace tessary::cli
