#include "tests/support/WmPing.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <poll.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto PingInterval = std::chrono::milliseconds(50);

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

uint32_t Atom(xcb_connection_t* connection, const char* name) {
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : static_cast<uint32_t>(XCB_ATOM_NONE);
}

// The 32-bit values of a window's property of the given type (empty when it has none).
std::vector<uint32_t> Property(xcb_connection_t* connection, uint32_t window, uint32_t property,
                               uint32_t type) {
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, 0, 64), nullptr));
    if (!reply || reply->format != 32 || reply->type != type)
        return {};
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

} // namespace

TWmPingMeter::TWmPingMeter(const std::string& display) {
    int screenNumber = 0;
    connection_ = xcb_connect(display.c_str(), &screenNumber);
    if (xcb_connection_has_error(connection_)) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
        return;
    }
    xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screen);
    root_ = screen.data->root;
    protocolsAtom_ = Atom(connection_, "WM_PROTOCOLS");
    pingAtom_ = Atom(connection_, "_NET_WM_PING");
    pidAtom_ = Atom(connection_, "_NET_WM_PID");
    // A client sends its answer to the root window with the event masks a window manager selects
    // there: Qt uses StructureNotify (older versions SubstructureNotify) together with
    // SubstructureRedirect, which only the window manager may select. The first two reach us.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
}

TWmPingMeter::~TWmPingMeter() {
    if (thread_.joinable())
        Stop();
    if (connection_ != nullptr)
        xcb_disconnect(connection_);
}

bool TWmPingMeter::FindWindow(pid_t pid, std::chrono::milliseconds timeout) {
    if (!Connected())
        return false;
    const auto end = Clock::now() + timeout;
    do {
        const Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
        const int count = tree ? xcb_query_tree_children_length(tree.get()) : 0;
        const xcb_window_t* children = tree ? xcb_query_tree_children(tree.get()) : nullptr;
        for (int i = 0; i < count; ++i) {
            const Reply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(
                    connection_, xcb_get_window_attributes(connection_, children[i]), nullptr));
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
                continue;
            const auto protocols =
                Property(connection_, children[i], protocolsAtom_, XCB_ATOM_ATOM);
            if (std::find(protocols.begin(), protocols.end(), pingAtom_) == protocols.end())
                continue;
            const auto pids = Property(connection_, children[i], pidAtom_, XCB_ATOM_CARDINAL);
            if (pid != 0 && (pids.empty() || pids[0] != static_cast<uint32_t>(pid)))
                continue;
            window_ = children[i];
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (Clock::now() < end);
    return false;
}

void TWmPingMeter::Start() {
    if (thread_.joinable())
        Stop();
    waiting_.clear();
    longest_ = 0;
    sent_ = 0;
    if (!Connected() || window_ == 0)
        return;
    ReadAnswers(); // late answers of an earlier stretch do not count in this one
    waiting_.clear();
    stopping_ = false;
    thread_ = std::thread([this] { Run(); });
}

void TWmPingMeter::Stop() {
    if (!thread_.joinable())
        return;
    stopping_ = true;
    thread_.join();
    const auto end = Clock::now();
    for (const auto& [counter, sentAt] : waiting_)
        longest_ = std::max<int64_t>(
            longest_, std::chrono::duration_cast<std::chrono::milliseconds>(end - sentAt).count());
}

void TWmPingMeter::Run() {
    uint32_t counter = 0;
    auto next = Clock::now();
    std::optional<Clock::time_point> stopEnd;
    for (;;) {
        const auto now = Clock::now();
        if (stopping_ && !stopEnd)
            stopEnd = now + std::chrono::milliseconds(100);
        if (stopEnd && (waiting_.empty() || now >= *stopEnd))
            return;
        if (!stopEnd && now >= next) {
            Ping(++counter);
            next += PingInterval;
            if (next <= now) // late (a busy machine): an interval after this ping, no burst
                next = now + PingInterval;
        }
        const auto until = stopEnd ? *stopEnd : next;
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - now);
        pollfd readable{xcb_get_file_descriptor(connection_), POLLIN, 0};
        ::poll(&readable, 1, static_cast<int>(std::clamp<int64_t>(wait.count(), 1, 10)));
        ReadAnswers();
        if (xcb_connection_has_error(connection_))
            return;
    }
}

void TWmPingMeter::Ping(uint32_t counter) {
    xcb_client_message_event_t ping{};
    ping.response_type = XCB_CLIENT_MESSAGE;
    ping.format = 32;
    ping.window = window_;
    ping.type = protocolsAtom_;
    ping.data.data32[0] = pingAtom_;
    ping.data.data32[1] = counter; // stands for the timestamp; the answer carries it back
    ping.data.data32[2] = window_;
    // Sent with no event mask: the event goes to the client that created the window.
    xcb_send_event(connection_, 0, window_, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&ping));
    xcb_flush(connection_);
    waiting_[counter] = Clock::now();
    ++sent_;
}

void TWmPingMeter::ReadAnswers() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        const Reply<xcb_generic_event_t> owned(event);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            continue;
        const auto* answer = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (answer->window != root_ || answer->format != 32 ||
            answer->data.data32[0] != pingAtom_ || answer->data.data32[2] != window_)
            continue;
        const auto found = waiting_.find(answer->data.data32[1]);
        if (found == waiting_.end())
            continue;
        longest_ = std::max<int64_t>(
            longest_,
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - found->second)
                .count());
        waiting_.erase(found);
    }
}
