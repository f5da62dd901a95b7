#include "app/guard.h"

#include <QApplication>
#include <QCoreApplication>
#include <QString>
#include <QWidget>

#include "platform/dialogs.h"
#include "platform/exception.h"

namespace {

// The text for an error that carries none of its own (nothing of ours raises one).
constexpr char kUnknownError[] = "原因不明のｴﾗｰ";

bool errorDisplayUp = false;

// A grab held by a popup menu or a widget would keep the mouse from the error display.
void releaseMouseGrab() {
  for (int i = 0; i < 8 && QApplication::activePopupWidget(); ++i) {
    QApplication::activePopupWidget()->close();
  }
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
}

}  // namespace

bool ShowError(const std::string& message) {
  if (errorDisplayUp) return false;
  errorDisplayUp = true;
  struct Down {
    ~Down() { errorDisplayUp = false; }
  } down;
  MessageBox(QString::fromStdString(message) + QLatin1Char('.'), QCoreApplication::applicationName(),
             MessageIcon::Stop);
  return true;
}

bool HandleException(std::exception_ptr error) noexcept {
  releaseMouseGrab();
  try {
    std::rethrow_exception(error);
  } catch (const Exception& e) {
    return ShowError(e.Message());
  } catch (const std::exception& e) {
    return ShowError(e.what());
  } catch (...) {
    return ShowError(kUnknownError);
  }
}
