// Memory over many uses of the window's file dialogs: ファイルを開く and ファイルを保存 from the real
// window, the real Qt dialog each time, a path typed into its name field key by key (so its
// completer runs), then cancelled. Prints the resident set after a warm-up and after the cycles,
// for each dialog. A figure, never pass/fail.
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_dialog_rss [CYCLES]
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

#include "app/application.h"
#include "app/wiring.h"
#include "components/timer.h"
#include "media/sound/virtual_backend.h"

namespace {

long residentKb() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  long pages = 0;
  long resident = 0;
  if (!statm || std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) std::abort();
  std::fclose(statm);
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// How long the typed path stays in the field before Escape: the completer lists the folder on a
// thread of its own meanwhile, as it does while a user reads what it offers.
constexpr int kReadMs = 50;

// One use: the command brings up its dialog, a path is typed into the name field, and Escape
// cancels it once the completer has had its turn.
void useOnce(QAction* command, const QString& typed) {
  QTimer::singleShot(0, [typed] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) std::abort();
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!field) std::abort();
    QTest::keyClicks(field, typed);
    // Not QTest::qWait: it keeps about 1.6 KB of its own per call, which would swamp the figure.
    QTimer::singleShot(kReadMs, field, [field] { QTest::keyClick(field, Qt::Key_Escape); });
  });
  command->trigger();
}

}  // namespace

int main(int argc, char** argv) {
  const int cycles = argc > 1 ? std::atoi(argv[1]) : 500;
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  initializeApplication(app);
  setApplicationTitle();
  QTemporaryDir folder;
  if (!folder.isValid() || !QDir::setCurrent(folder.path()) ||
      !QFile::copy(QStringLiteral(TERNWICK_TEMPLATE_PATH), QStringLiteral("p1108s.wav")) ||
      !QDir::current().mkdir(QStringLiteral("takes")))
    return 1;
  for (int i = 0; i < 20; ++i) QFile(QStringLiteral("takes/take%1.wav").arg(i)).open(QIODevice::WriteOnly);
  const std::unique_ptr<TForm1> connected = createForm1(std::make_unique<VirtualBackend>());
  TForm1& form = *connected;
  form.Timer1->SetEnabled(false);
  form.show();

  std::printf("%-16s %8s %10s %10s %10s %10s\n", "dialog", "cycles", "warm KB", "end KB", "growth KB",
              "ms/cycle");
  for (QAction* command : {form.FileOpenM, form.SaveM}) {
    const QString typed = QDir::current().absoluteFilePath(QStringLiteral("takes/take1"));
    constexpr int kWarmUp = 100;
    for (int i = 0; i < kWarmUp; ++i) useOnce(command, typed);
    const long warm = residentKb();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < cycles; ++i) useOnce(command, typed);
    const double msPerCycle = double(clock.elapsed()) / cycles;
    const long end = residentKb();
    std::printf("%-16s %8d %10ld %10ld %10ld %10.1f\n",
                command == form.FileOpenM ? "open" : "save", cycles, warm, end, end - warm, msPerCycle);
  }
  return 0;
}
