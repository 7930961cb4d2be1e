#include "shell/commands.h"

#include <memory>

#include "shell/app.h"
#include "util/text/json_writer.h"

namespace halvik::shell {

void Invocation::settle(const Status& outcome) {
    if (outcome)
        reply_->resolve("null");
    else
        reply_->reject(json::quoted(outcome.error()));
}

void Invocation::settle(const Result<std::string>& json_value) {
    if (json_value)
        reply_->resolve(*json_value);
    else
        reply_->reject(json::quoted(json_value.error()));
}

CommandTable::CommandTable(std::initializer_list<Command> commands, NotFound not_found)
    : not_found_(not_found) {
    for (const auto& command : commands) add(command);
}

CommandTable& CommandTable::add(Command command) {
    std::string name = command.name;
    commands_.insert_or_assign(std::move(name), std::move(command));
    return *this;
}

void CommandTable::dispatch(App& app, Invocation invocation) const {
    const auto found = commands_.find(invocation.command());
    if (found == commands_.end())
        return invocation.settle(Status(fail(not_found_(invocation.command()))));
    const Command& command = found->second;
    // Shared: a body that answers later keeps the call past its run, and std::function needs a
    // copyable callable to carry it to a worker.
    auto pending = std::make_shared<Invocation>(std::move(invocation));
    auto run = [pending](const Command::Run& body) {
        const CommandCall call{pending->window(), pending->origin(), pending->parts()};
        body(call, pending->payload_json(), PendingReply(pending));
    };
    if (command.runs_on == RunsOn::Loop) return run(command.run);
    const Status spawned = app.workers().spawn([run, body = command.run] { run(body); });
    // No thread to run it on (the process is at its thread limit): the body never runs, and the
    // page hears why instead of waiting for ever.
    if (!spawned) pending->settle(spawned);
}

}  // namespace halvik::shell
