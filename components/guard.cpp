#include "components/guard.h"

#include <QApplication>
#include <QCoreApplication>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <deque>
#include <new>
#include <optional>

#include "components/dialogs.h"
#include "components/held_press.h"
#include "media/core/device_error.h"
#include "media/core/error_log.h"
#include "media/core/exception.h"
#include "media/core/texts.h"

namespace {

// The text of the error display that is up, if one is, and the errors that came while it was.
struct Waiting {
  std::string message;
  ErrorDisplay display;
};
std::optional<std::string> showing;
std::deque<Waiting> waiting;

// A grab held by a popup menu or a widget would keep the mouse from the error display, and a
// control's own hold would repeat under it.
void releaseMouse() {
  endHeldPresses();
  for (int i = 0; i < 8 && QApplication::activePopupWidget(); ++i) {
    QApplication::activePopupWidget()->close();
  }
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
}

void show(const std::string& message, ErrorDisplay display);

void showNext() {
  if (showing || waiting.empty()) return;
  Waiting next = std::move(waiting.front());
  waiting.pop_front();
  show(next.message, next.display);
}

void show(const std::string& message, ErrorDisplay display) {
  showing = message;
  const QString text = QString::fromStdString(message) + QLatin1Char('.');
  if (display == ErrorDisplay::kBeside) {
    showMessageBoxBeside(text, QCoreApplication::applicationName(), MessageIcon::Stop, [] {
      showing.reset();
      showNext();
    });
    return;
  }
  {
    struct Down {
      ~Down() { showing.reset(); }
    } down;
    showMessageBox(text, QCoreApplication::applicationName(), MessageIcon::Stop);
  }
  showNext();
}

}  // namespace

void showError(const std::string& message, ErrorDisplay display) {
  if (showing) {
    // A timer tick under a modal display, or anything while one beside the window is up: it
    // waits for this one to close, once.
    if (message != *showing && std::none_of(waiting.begin(), waiting.end(),
                                            [&](const Waiting& w) { return w.message == message; }))
      waiting.push_back({message, display});
    return;
  }
  show(message, display);
}

void handleException(std::exception_ptr error, ErrorDisplay display) noexcept {
  if (display == ErrorDisplay::kModal) releaseMouse();
  try {
    std::rethrow_exception(error);
  } catch (const Exception& e) {
    showError(e.Message(), display);
  } catch (const std::bad_alloc&) {
    showError(deviceErrorText(DeviceError::kOutOfMemory), display);
  } catch (const std::exception& e) {
    // The standard library's words are English and for developers: the user is told that it
    // went wrong, standard error what it said.
    logError(deviceErrorText(DeviceError::kUnknown), ErrorDetail().code("std::exception").text(e.what()).str());
    showError(deviceErrorText(DeviceError::kUnknown), display);
  } catch (...) {
    logError(deviceErrorText(DeviceError::kUnknown), ErrorDetail().code("not an exception").str());
    showError(deviceErrorText(DeviceError::kUnknown), display);  // an error that carries no text of its own
  }
}
