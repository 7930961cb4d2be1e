// Page commands: one table per owner (the application, each service, the page API) of
// {name, where its arguments are, body, where the body runs}. The table answers unknown names,
// decodes the arguments into the body's parameter types and settles the page's call from what the
// body returns, so a command is one row and its body.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "shell/invocation.h"
#include "util/result.h"
#include "util/text/command_argument.h"

namespace halvik::shell {

class App;

// Where a body runs. Worker: its own task on the application's worker pool, so it may block
// (files, network) and never holds up the loop. Loop: at once on the event loop, for bodies that
// work with windows and must not wait for the loop from elsewhere.
enum class RunsOn { Worker, Loop };

// What a body knows of its call. A body that answers later keeps what it needs of it: the
// references last only as long as the body runs.
struct CommandCall {
    const Window& window;       // the window of the calling frame
    const std::string& origin;  // the calling frame's serialized origin
    Invocation::Parts& parts;   // byte arrays carried beside the payload, for its decoder
};

// The JSON value a body answers with ("null" when it only succeeds), or why it failed.
using CommandReply = Result<std::string>;

// The page's call, for a body that answers it later: such a body takes one after its
// CommandCall, returns nothing and settles it from any thread. Copies share the call; the first
// settle wins, and a call nobody settles is answered as dropped.
class PendingReply {
  public:
    explicit PendingReply(std::shared_ptr<Invocation> invocation)
        : invocation_(std::move(invocation)) {}
    void settle(const Status& outcome) const { invocation_->settle(outcome); }
    void settle(const CommandReply& json_value) const { invocation_->settle(json_value); }

  private:
    std::shared_ptr<Invocation> invocation_;
};

struct Command {
    std::string name;
    RunsOn runs_on = RunsOn::Worker;
    // Decodes the page's arguments, runs the body with them and settles the call through
    // `reply`, at once or, for a body that answers later, when it does.
    using Run = std::function<void(const CommandCall& call, std::string_view payload_json,
                                   const PendingReply& reply)>;
    Run run;
};

namespace detail {

// The parameters of a body: the CommandCall, a PendingReply if it answers later, then the
// arguments, whose types (without const and reference) are what the payload is decoded into.
template <class Parameters>
struct BodyParameters;
template <class Call, class... Arguments>
struct BodyParameters<std::tuple<Call, Arguments...>> {
    static_assert(std::is_same_v<std::remove_cvref_t<Call>, CommandCall>,
                  "a command body takes the CommandCall first");
    static constexpr bool kAnswersLater = false;
    using Values = std::tuple<std::remove_cvref_t<Arguments>...>;
};
template <class Call, class... Arguments>
struct BodyParameters<std::tuple<Call, PendingReply, Arguments...>>
    : BodyParameters<std::tuple<Call, Arguments...>> {
    static constexpr bool kAnswersLater = true;
};
template <class Call, class... Arguments>
struct BodyParameters<std::tuple<Call, const PendingReply&, Arguments...>>
    : BodyParameters<std::tuple<Call, PendingReply, Arguments...>> {};

template <class Member>
struct BodySignature;
template <class Class, class Returned, class... Parameters>
struct BodySignature<Returned (Class::*)(Parameters...) const>
    : BodyParameters<std::tuple<Parameters...>> {};

// What the body of type Body is called with; its call operator is const and no template.
template <class Body>
using BodyOf = BodySignature<decltype(&Body::operator())>;

template <class Values>
struct ArgumentDecoder;
template <class... Values>
struct ArgumentDecoder<std::tuple<Values...>> {
    template <std::size_t N>
    static Result<std::tuple<Values...>> decode(std::string_view command,
                                                const ArgumentNames<N>& where,
                                                std::string_view payload_json) {
        return command_arguments<Values...>(command, where, payload_json);
    }
};

}  // namespace detail

// The arguments a body of type Body is called with, decoded from a payload.
template <class Body, std::size_t N>
Result<typename detail::BodyOf<Body>::Values> body_arguments(std::string_view command,
                                                             const ArgumentNames<N>& where,
                                                             std::string_view payload_json) {
    using Values = typename detail::BodyOf<Body>::Values;
    return detail::ArgumentDecoder<Values>::decode(command, where, payload_json);
}

// A row of a command table. The body takes the CommandCall and then its arguments, which `where`
// names in order and the payload is decoded into by the body's parameter types; it returns a
// Status or a CommandReply. A body that takes a PendingReply after the CommandCall answers
// through it instead. A bad payload is rejected before the body runs.
template <std::size_t N, class Body>
Command make_command(std::string name, RunsOn runs_on, ArgumentNames<N> where, Body body) {
    using Signature = detail::BodyOf<Body>;
    auto run = [name, where, body = std::move(body)](
                   const CommandCall& call, std::string_view payload, const PendingReply& reply) {
        auto arguments = [&] {
            const json::AttachedParts attached(call.parts);
            return body_arguments<Body>(name, where, payload);
        }();
        if (!arguments) return reply.settle(Status(fail(arguments.error())));
        std::apply(
            [&](auto&&... values) {
                if constexpr (Signature::kAnswersLater) {
                    body(call, reply, std::forward<decltype(values)>(values)...);
                } else {
                    reply.settle(body(call, std::forward<decltype(values)>(values)...));
                }
            },
            std::move(arguments).value());
    };
    return Command{std::move(name), runs_on, std::move(run)};
}

// A row whose arguments are members of the payload object, named in order: {"label", "flags"}.
template <std::size_t N, class Body>
Command make_command(std::string name, RunsOn runs_on, const std::string_view (&names)[N],
                     Body body) {
    return make_command(std::move(name), runs_on, members(names), std::move(body));
}

// A row whose body takes no arguments.
template <class Body>
Command make_command(std::string name, RunsOn runs_on, Body body) {
    return make_command(std::move(name), runs_on, ArgumentNames<0>{}, std::move(body));
}

class CommandTable {
  public:
    // The rejection text of a call to a name the table does not have.
    using NotFound = std::string (*)(std::string_view name);

    CommandTable() = default;
    CommandTable(std::initializer_list<Command> commands, NotFound not_found = command_not_found);
    CommandTable& add(Command command);
    bool contains(std::string_view name) const { return commands_.contains(name); }

    // Runs the invocation's command where its row says and settles the call with the outcome.
    // Called on the loop thread.
    void dispatch(App& app, Invocation invocation) const;

  private:
    std::map<std::string, Command, std::less<>> commands_;
    NotFound not_found_ = command_not_found;
};

}  // namespace halvik::shell
