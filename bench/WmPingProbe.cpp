/*
 * Measures how long a window takes to answer pings. run() works on m_thread over its own X
 * connection: it sends a ping at each interval, files it in m_pending under its id, serves
 * window-manager requests and matches answers by id. The constructor blocks until the first answer
 * or a deadline; after that start() opens a span, and current() and latePings() read it from other
 * threads. m_mutex guards the pending pings and the span's figures, while m_quit and
 * m_answeredOnce are atomics read without it. findWindowOfProcess() stands apart, with a
 * short-lived connection and no shared state.
 */
#include "WmPingProbe.h"

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Creates the atom if the server does not have it yet, and blocks for the reply; a failed request
// gives XCB_ATOM_NONE.
xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Passes a window's request to move, size or restack itself on unchanged.
void grantConfigureRequest(xcb_connection_t *connection, const xcb_configure_request_event_t *request)
{
    // The server reads one 32-bit value per set mask bit, from the lowest bit up, so these tests
    // must keep the order x, y, width, height, border, sibling, stack mode.
    std::vector<uint32_t> values;
    const uint16_t mask = request->value_mask;
    // Positions are signed 16-bit numbers and are widened with their sign: -5 goes out as
    // 0xFFFFFFFB.
    if (mask & XCB_CONFIG_WINDOW_X)
        values.push_back(uint32_t(int32_t(request->x)));
    if (mask & XCB_CONFIG_WINDOW_Y)
        values.push_back(uint32_t(int32_t(request->y)));
    if (mask & XCB_CONFIG_WINDOW_WIDTH)
        values.push_back(request->width);
    if (mask & XCB_CONFIG_WINDOW_HEIGHT)
        values.push_back(request->height);
    if (mask & XCB_CONFIG_WINDOW_BORDER_WIDTH)
        values.push_back(request->border_width);
    if (mask & XCB_CONFIG_WINDOW_SIBLING)
        values.push_back(request->sibling);
    if (mask & XCB_CONFIG_WINDOW_STACK_MODE)
        values.push_back(request->stack_mode);
    xcb_configure_window(connection, request->window, mask, values.data());
    xcb_flush(connection);
}

double millisecondsBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// A moment of the steady clock, in milliseconds since its epoch.
double steadyMsOf(std::chrono::steady_clock::time_point moment)
{
    return std::chrono::duration<double, std::milli>(moment.time_since_epoch()).count();
}

}  // namespace

// An interval below 1 ms is raised to 1, since at 0 a ping would be due on every pass of the loop.
// Window 0 starts no thread and leaves the probe invalid.
WmPingProbe::WmPingProbe(uint32_t window, int intervalMs)
    : m_window(window)
    , m_interval(std::max(1, intervalMs))
{
    if (!m_window)
        return;
    // Set before the thread exists, so this write needs no lock.
    m_spanStart = Clock::now();
    m_thread = std::thread([this] { run(); });
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!m_answeredOnce && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Decided once: an answer after the deadline does not make the probe valid, though its thread
    // keeps running.
    m_valid = m_answeredOnce;
}

WmPingProbe::~WmPingProbe()
{
    // run() sees this at the top of its loop, and its poll() lasts no longer than the next ping's
    // due time, so the join waits about one interval at most. A thread still joinable when
    // destroyed would end the program.
    m_quit = true;
    if (m_thread.joinable())
        m_thread.join();
}

void WmPingProbe::start()
{
    // m_pending is kept: a ping still unanswered now belongs to the new span too, counted from
    // m_spanStart. Its answer raises m_answered without having raised m_sent, so a span can hold
    // more answers than pings.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_spanStart = Clock::now();
    m_longestMs = 0;
    m_sent = 0;
    m_answered = 0;
    m_late.clear();
}

void WmPingProbe::setNoteLaterThan(double ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_noteLaterThanMs = ms;
}

std::vector<WmPingProbe::LatePing> WmPingProbe::latePings() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_late;
}

double WmPingProbe::steadyMs()
{
    return steadyMsOf(Clock::now());
}

WmPingProbe::Span WmPingProbe::current() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Span span;
    span.longestMs = m_longestMs;
    span.sent = m_sent;
    span.answered = m_answered;
    // Read under the lock, so it cannot lie before m_spanStart or the sending time of a filed
    // ping.
    const auto now = Clock::now();
    for (const auto &entry : m_pending) {
        // A ping sent before the span counts only from the span's start.
        span.longestMs = std::max(span.longestMs, millisecondsBetween(std::max(entry.second, m_spanStart), now));
    }
    return span;
}

void WmPingProbe::run()
{
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect() returns an object even when it fails, and that must be disconnected too.
    // Leaving here keeps m_answeredOnce false, so the constructor runs to its deadline.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    // Steps to the screen that the display name selects; its root is the one watched.
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;
    const xcb_atom_t protocols = internAtom(connection, "WM_PROTOCOLS");
    const xcb_atom_t ping = internAtom(connection, "_NET_WM_PING");

    // Answers go to the root window with the redirect mask, which the server
    // delivers to the one client holding the redirection of the root's
    // children: the window manager. Under a bare Xvfb there is none, so the
    // probe takes that place and grants every request as it comes.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    // The checked request waits for the server's verdict, which is an error when another client
    // already holds the redirection.
    xcb_generic_error_t *refused = xcb_request_check(
        connection, xcb_change_window_attributes_checked(connection, root, XCB_CW_EVENT_MASK, &mask));
    if (refused) {
        std::fprintf(stderr, "WmPingProbe: another window manager runs on this display\n");
        std::free(refused);
        xcb_disconnect(connection);
        return;
    }

    uint32_t nextId = 1;
    auto nextSend = Clock::now();
    const int fd = xcb_get_file_descriptor(connection);
    while (!m_quit) {
        auto now = Clock::now();
        // With a 10 ms interval, a ping due at 100 but sent at 135 makes the next one due at 135,
        // not 110; the one after follows at 145.
        if (now >= nextSend) {
            xcb_client_message_event_t event{};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = m_window;
            event.type = protocols;
            event.data.data32[0] = ping;
            event.data.data32[1] = XCB_CURRENT_TIME;
            event.data.data32[2] = m_window;
            event.data.data32[3] = nextId;
            xcb_send_event(connection, 0, m_window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
            xcb_flush(connection);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // Filing the ping after sending it loses no answer, because this same thread reads
                // the answers further down.
                m_pending.emplace(nextId, now);
                ++m_sent;
            }
            ++nextId;
            // After a long wait the probe does not send a burst to catch up.
            nextSend = std::max(nextSend + m_interval, now);
        }
        // Empties xcb's own queue before the poll() below, which watches the socket and would not
        // wake for events already read from it.
        while (xcb_generic_event_t *generic = xcb_poll_for_event(connection)) {
            // The top bit marks events sent by a client, as ping answers are; left in, it would
            // turn type 33 into 161 and no answer would match.
            const uint8_t type = generic->response_type & 0x7f;
            if (type == XCB_MAP_REQUEST) {
                // With redirection the server does not map the window itself, so it would stay
                // hidden without this call.
                xcb_map_window(connection, reinterpret_cast<xcb_map_request_event_t *>(generic)->window);
                xcb_flush(connection);
            } else if (type == XCB_CONFIGURE_REQUEST) {
                grantConfigureRequest(connection, reinterpret_cast<xcb_configure_request_event_t *>(generic));
            } else if (type == XCB_CIRCULATE_REQUEST) {
                const auto *request = reinterpret_cast<xcb_circulate_request_event_t *>(generic);
                xcb_circulate_window(connection, request->place, request->window);
                xcb_flush(connection);
            } else if (type == XCB_CLIENT_MESSAGE) {
                const auto *answer = reinterpret_cast<const xcb_client_message_event_t *>(generic);
                if (answer->type == protocols && answer->data.data32[0] == ping
                    && answer->data.data32[2] == m_window) {
                    // Taken before the lock, so waiting for the mutex is not charged to the
                    // window. If start() slips in between, the clamped wait comes out negative and
                    // std::max drops it.
                    const auto answeredAt = Clock::now();
                    std::lock_guard<std::mutex> lock(m_mutex);
                    const auto found = m_pending.find(answer->data.data32[3]);
                    if (found != m_pending.end()) {
                        const double waited = millisecondsBetween(found->second, answeredAt);
                        // A late note holds the full wait and needs a ping sent within the span,
                        // while the longest wait is clipped: sent at 100, span from 140, answered
                        // at 150 counts as 10 ms and is not noted.
                        if (m_noteLaterThanMs > 0 && waited > m_noteLaterThanMs && found->second >= m_spanStart) {
                            m_late.push_back({found->first, steadyMsOf(found->second), steadyMsOf(answeredAt)});
                        }
                        m_longestMs = std::max(m_longestMs,
                                               millisecondsBetween(std::max(found->second, m_spanStart), answeredAt));
                        ++m_answered;
                        // Erasing makes a second answer with the same id find nothing; it must
                        // follow the last use of found.
                        m_pending.erase(found);
                        m_answeredOnce = true;
                    }
                }
            }
            std::free(generic);
        }
        // A broken connection would make poll() return at once each time and the loop spin.
        if (xcb_connection_has_error(connection))
            break;
        now = Clock::now();
        // Clamped at 0 because poll() takes a negative time-out as no limit, and an overdue ping
        // would then wait for the next event.
        const int waitMs = int(std::max<int64_t>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(nextSend - now).count()));
        pollfd descriptor{fd, POLLIN, 0};
        ::poll(&descriptor, 1, waitMs);
    }
    xcb_disconnect(connection);
}

uint32_t WmPingProbe::findWindowOfProcess(int64_t pid)
{
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return 0;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;
    const xcb_atom_t pidAtom = internAtom(connection, "_NET_WM_PID");

    uint32_t best = 0;
    uint64_t bestArea = 0;
    // Looks at the root's direct children only, not at windows nested deeper.
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    if (tree) {
        const xcb_window_t *children = xcb_query_tree_children(tree);
        const int count = xcb_query_tree_children_length(tree);
        for (int i = 0; i < count; ++i) {
            const xcb_window_t child = children[i];
            xcb_get_property_reply_t *property = xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, child, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
            // The length is tested before the value is read, as a window without the property
            // gives an empty reply.
            const bool ours = property && xcb_get_property_value_length(property) == 4
                && *static_cast<const uint32_t *>(xcb_get_property_value(property)) == uint32_t(pid);
            std::free(property);
            if (!ours)
                continue;
            xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
                connection, xcb_get_window_attributes(connection, child), nullptr);
            const bool mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            xcb_get_geometry_reply_t *geometry =
                xcb_get_geometry_reply(connection, xcb_get_geometry(connection, child), nullptr);
            // Widened before multiplying, because two 16-bit sides can overflow an int; a window
            // that has vanished counts as 0.
            const uint64_t area = geometry ? uint64_t(geometry->width) * geometry->height : 0;
            std::free(geometry);
            // The strict comparison keeps the first of equally large windows and never picks one
            // of area 0.
            if (mapped && area > bestArea) {
                best = child;
                bestArea = area;
            }
        }
        std::free(tree);
    }
    xcb_disconnect(connection);
    return best;
}
