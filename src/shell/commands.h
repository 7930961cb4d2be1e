// Page commands: one table per owner (the application, each service) of
// {name, argument decoder, body, where the body runs}. The table answers unknown names, decodes
// the arguments and settles the page's call from what the body returns, so a command is one row
// and its body.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "shell/invocation.h"
#include "util/text/command_argument.h"
#include "util/result.h"

namespace halvik::shell {

class App;

// Where a body runs. Worker: its own task on the application's worker pool, so it may block
// (files, network) and never holds up the loop. Loop: at once on the event loop, for bodies that
// work with windows and must not wait for the loop from elsewhere.
enum class RunsOn { Worker, Loop };

// What a body knows of its call.
struct CommandCall {
    const Window& window;       // the window of the calling frame
    const std::string& origin;  // the calling frame's serialized origin
    Invocation::Parts& parts;   // byte arrays carried beside the payload, for its decoder
};

// The JSON value a body answers with ("null" when it only succeeds), or why it failed.
using CommandReply = Result<std::string>;

struct Command {
    std::string name;
    RunsOn runs_on = RunsOn::Worker;
    // Decodes the page's arguments and runs the body with them.
    std::function<CommandReply(const CommandCall& call, std::string_view payload_json)> run;
};

// A row of a command table: `decode(command_name, payload_json)` gives the body's arguments or
// the whole rejection text; `body(call, arguments)` returns a Status or a CommandReply.
template <class Arguments, class Body>
Command make_command(std::string name, RunsOn runs_on,
                     Result<Arguments> (*decode)(std::string_view, std::string_view), Body body) {
    auto run = [name, decode, body = std::move(body)](const CommandCall& call,
                                                      std::string_view payload) -> CommandReply {
        auto arguments = [&] {
            const json::AttachedParts attached(call.parts);
            return decode(name, payload);
        }();
        if (!arguments) return fail(arguments.error());
        using Returned = std::invoke_result_t<const Body&, const CommandCall&, Arguments>;
        if constexpr (std::is_same_v<Returned, Status>) {
            const Status outcome = body(call, std::move(arguments).value());
            if (!outcome) return fail(outcome.error());
            return std::string("null");
        } else {
            return body(call, std::move(arguments).value());
        }
    };
    return Command{std::move(name), runs_on, std::move(run)};
}

class CommandTable {
  public:
    CommandTable() = default;
    CommandTable(std::initializer_list<Command> commands);
    CommandTable& add(Command command);
    bool contains(std::string_view name) const { return commands_.contains(name); }

    // Runs the invocation's command where its row says and settles the call with the outcome.
    // Called on the loop thread.
    void dispatch(App& app, Invocation invocation) const;

  private:
    std::map<std::string, Command, std::less<>> commands_;
};

}  // namespace halvik::shell
