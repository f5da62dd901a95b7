#include "app/application.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTranslator>

#include "app/texts.h"
#include "app/wiring.h"
#include "components/guard.h"
#include "media/sound/audio_backend.h"
#include "media/core/error_log.h"
#include "media/core/exception.h"
#include "media/files/wave_file.h"
#include "recorder/form1.h"

void initializeApplication(QApplication& app) {
  // Whatever the desktop's locale, what the program formats itself (the file dialogs' sizes,
  // dates and types) is Japanese like the rest of the window.
  QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
  // The interface is Japanese whatever the desktop's locale, so Qt's texts are too. Without the
  // translations installed the standard buttons stay English; nothing else depends on them.
  auto* translator = new QTranslator(&app);
  if (translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(translator);
  }
  // The form asks for its faces by their Windows names; these are drawn to the same metrics.
  QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"),
                             {QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP")});
  QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐ明朝"),
                             {QStringLiteral("IPAPMincho"), QStringLiteral("Noto Serif CJK JP")});
}

void setApplicationTitle() {
  QCoreApplication::setApplicationName(QString::fromUtf8(kApplicationTitle));
  // Not the display name: the X11 platform would append that to the window's caption. The desktop
  // file name ties the window to its entry and icon (packaging/).
  QGuiApplication::setDesktopFileName(QStringLiteral("org.ternwick.Ternwick"));
}

namespace {
int signalPipe[2] = {-1, -1};

void onTerminationSignal(int) {
  // Only what is safe in a signal handler: the message loop reads the byte and ends itself.
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
  errno = saved;
}
}  // namespace

void endOnTerminationSignals(QApplication& app) {
  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
    char bytes[16];
    while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    // Every loop ends, a modal box's too; the window is then destroyed as after a close.
    QCoreApplication::exit(0);
  });
  struct sigaction action {};
  action.sa_handler = onTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(signal, &action, nullptr);
}

void openEmptyStart(TForm1& form, const WaveFormat& format) {
  const QTemporaryDir folder;
  const std::string path = folder.path().toStdString() + "/empty.wav";
  std::string detail;
  const DeviceError code = folder.isValid() ? writeWaveFile(path, format, Element(), &detail) : DeviceError::kSaveFailed;
  if (code != DeviceError::kNone) {
    ErrorDetail facts;
    facts.path(path).code(std::to_string(int(code))).text(detail);
    logError(emptyStartFailedText(), facts.str());
    throw Exception(emptyStartFailedText());
  }
  form.OpenEmptyStart(path);
}

int runApplication(QApplication& app, const std::function<std::unique_ptr<AudioBackend>()>& makeBackend,
                   const std::vector<std::string>& files, const std::optional<WaveFormat>& startFormat) {
  guarded([&] {
    initializeApplication(app);
    setApplicationTitle();
    endOnTerminationSignals(app);
    // The window lives until the loop ends; destroying it closes the device, which first keeps
    // what was recorded and not saved.
    const std::unique_ptr<TForm1> Form1 = createForm1(makeBackend());
    Form1->StartKeepingUnsavedAudio();
    Form1->show();
    // Over the window, as ファイルを開く would be: a file that does not open has its error display
    // there, and the template stays open.
    if (!files.empty()) guarded([&] { Form1->FormDropFile(files.front()); });
    if (startFormat) guarded([&] { openEmptyStart(*Form1, *startFormat); });
    if (files.size() > 1) {
      std::string rest;
      for (size_t i = 1; i < files.size(); ++i) rest += (i > 1 ? " " : "") + files[i];
      logError(onlyFirstFileOpensText(), "not opened=" + rest);
    }
    QApplication::exec();
  });
  return 0;
}
