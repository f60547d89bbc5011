#include "platform/SelectionReader.h"

#include <QGuiApplication>
#include <QThread>

#include <xcb/xcb.h>

#include <poll.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace orvim {

namespace {

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
  const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(xcb_intern_atom_reply(c, cookie, nullptr),
                                                                       &std::free);
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Waits for the owner's SelectionNotify until the deadline: its property, or
// XCB_ATOM_NONE when the owner refused; nothing when time ran out.
bool waitForNotify(xcb_connection_t* c, std::chrono::steady_clock::time_point deadline, xcb_atom_t& property) {
  const int fd = xcb_get_file_descriptor(c);
  for (;;) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
      const bool notify = (event->response_type & 0x7f) == XCB_SELECTION_NOTIFY;
      if (notify) property = reinterpret_cast<xcb_selection_notify_event_t*>(event)->property;
      std::free(event);
      if (notify) return true;
    }
    if (xcb_connection_has_error(c)) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd wait{fd, POLLIN, 0};
    ::poll(&wait, 1, static_cast<int>(left.count()));
  }
}

// The selection's text as UTF-8 (or Latin-1 STRING when the owner offers no
// UTF-8), asked over a connection of its own.
SelectionText readFromX(QClipboard::Mode mode, std::size_t maxBytes, std::chrono::milliseconds limit) {
  SelectionText result;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return result;
  }
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t window = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    screen->root_visual, 0, nullptr);
  const xcb_atom_t selection = mode == QClipboard::Selection ? xcb_atom_t{XCB_ATOM_PRIMARY} : internAtom(c, "CLIPBOARD");
  const xcb_atom_t property = internAtom(c, "ORVIM_SELECTION");
  const xcb_atom_t incremental = internAtom(c, "INCR");
  for (const xcb_atom_t target : {internAtom(c, "UTF8_STRING"), xcb_atom_t{XCB_ATOM_STRING}}) {
    xcb_convert_selection(c, window, selection, target, property, XCB_CURRENT_TIME);
    xcb_flush(c);
    xcb_atom_t answered = XCB_ATOM_NONE;
    if (!waitForNotify(c, deadline, answered)) {
      result.kind = SelectionText::Kind::TimedOut;
      break;
    }
    if (answered == XCB_ATOM_NONE) continue;  // not in this form (or no owner at all)
    // One byte past the limit tells a text that is too long from one that fits.
    const auto words = static_cast<std::uint32_t>(maxBytes / 4 + 1);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, words), nullptr),
        &std::free);
    if (!reply) break;
    const auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply.get()));
    if (reply->type == incremental) {
      // Sent in pieces: only texts far longer than the limit are.
      result.kind = SelectionText::Kind::TooLong;
      break;
    }
    if (reply->bytes_after > 0 || length > maxBytes) {
      result.kind = SelectionText::Kind::TooLong;
      result.bytes = length + reply->bytes_after;
      break;
    }
    const char* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
    result.text = target == XCB_ATOM_STRING ? QString::fromLatin1(data, static_cast<qsizetype>(length))
                                            : QString::fromUtf8(data, static_cast<qsizetype>(length));
    result.kind = result.text.isEmpty() ? SelectionText::Kind::Empty : SelectionText::Kind::Text;
    break;
  }
  xcb_destroy_window(c, window);
  xcb_disconnect(c);
  return result;
}

}  // namespace

SelectionReader::SelectionReader(std::size_t maxBytes, QObject* parent) : QObject(parent), m_maxBytes(maxBytes) {}

bool SelectionReader::read(QClipboard::Mode mode) {
  if (m_reading) return false;
  const QClipboard* clipboard = QGuiApplication::clipboard();
  const bool ours = mode == QClipboard::Selection ? clipboard->ownsSelection() : clipboard->ownsClipboard();
  if (ours || QGuiApplication::platformName() != QLatin1String("xcb")) {
    SelectionText result;
    const QString text = clipboard->text(mode);
    const std::size_t bytes = static_cast<std::size_t>(text.toUtf8().size());
    result.kind = text.isEmpty()         ? SelectionText::Kind::Empty
                  : bytes > m_maxBytes ? SelectionText::Kind::TooLong
                                       : SelectionText::Kind::Text;
    if (result.kind == SelectionText::Kind::Text) result.text = text;
    if (result.kind == SelectionText::Kind::TooLong) result.bytes = bytes;
    emit finished(mode, result);
    return true;
  }
  m_reading = true;
  auto answer = std::make_shared<SelectionText>();
  QThread* worker = QThread::create(
      [answer, mode, maxBytes = m_maxBytes] { *answer = readFromX(mode, maxBytes, kTimeLimit); });
  connect(worker, &QThread::finished, this, [this, answer, mode] {
    m_reading = false;
    emit finished(mode, *answer);
  });
  connect(worker, &QThread::finished, worker, &QObject::deleteLater);
  worker->start();
  return true;
}

}  // namespace orvim
