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
std::optional<std::string> showing;
std::deque<std::string> waiting;

// A grab held by a popup menu or a widget would keep the mouse from the error display, and a
// control's own hold would repeat under it.
void releaseMouse() {
  endHeldPresses();
  for (int i = 0; i < 8 && QApplication::activePopupWidget(); ++i) {
    QApplication::activePopupWidget()->close();
  }
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
}

}  // namespace

void showError(const std::string& message) {
  if (showing) {
    // A timer tick under the modal display: its error waits for this one to close, once.
    if (message != *showing && std::find(waiting.begin(), waiting.end(), message) == waiting.end())
      waiting.push_back(message);
    return;
  }
  for (std::string next = message;;) {
    showing = next;
    struct Down {
      ~Down() { showing.reset(); }
    } down;
    showMessageBox(QString::fromStdString(next) + QLatin1Char('.'), QCoreApplication::applicationName(),
               MessageIcon::Stop);
    if (waiting.empty()) break;
    next = std::move(waiting.front());
    waiting.pop_front();
  }
}

void handleException(std::exception_ptr error) noexcept {
  releaseMouse();
  try {
    std::rethrow_exception(error);
  } catch (const Exception& e) {
    showError(e.Message());
  } catch (const std::bad_alloc&) {
    showError(deviceErrorText(DeviceError::kOutOfMemory));
  } catch (const std::exception& e) {
    // The standard library's words are English and for developers: the user is told that it
    // went wrong, standard error what it said.
    logError(deviceErrorText(DeviceError::kUnknown), ErrorDetail().code("std::exception").text(e.what()).str());
    showError(deviceErrorText(DeviceError::kUnknown));
  } catch (...) {
    logError(deviceErrorText(DeviceError::kUnknown), ErrorDetail().code("not an exception").str());
    showError(deviceErrorText(DeviceError::kUnknown));  // an error that carries no text of its own
  }
}
