#include "app/application.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QTranslator>

#include "app/wiring.h"
#include "platform/guard.h"
#include "platform/media/audio_backend.h"

void initializeApplication(QApplication& app) {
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
  // Not the display name: the X11 platform would append that to the window's caption.
  QGuiApplication::setDesktopFileName(QStringLiteral("ternwick"));
}

int runApplication(QApplication& app, const std::function<std::unique_ptr<AudioBackend>()>& makeBackend) {
  guarded([&] {
    initializeApplication(app);
    setApplicationTitle();
    // The window lives until the loop ends; destroying it closes the device, unsaved.
    const std::unique_ptr<TForm1> Form1 = createForm1(makeBackend());
    Form1->show();
    QApplication::exec();
  });
  return 0;
}
