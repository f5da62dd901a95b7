// The baseline for start-up time and memory: the smallest Qt Widgets program that opens a window,
// built with the same compiler, flags and Qt as Ternwick.
//
//   bench_bare_window            an empty window: no text, so no font is ever looked up
//   bench_bare_window --faces    one label in each of the window's Japanese faces and sizes, as
//                                Ternwick's form asks for them: what any window showing this
//                                text pays before it appears
//
// The floors of a window that shows a number ten times a second, for the CPU of playing (each one
// the empty window plus a precise 100 ms timer):
//   bench_bare_window --tick          the timer alone, nothing drawn
//   bench_bare_window --tick-box      a grey box of the readout's size repainted at every tick
//   bench_bare_window --tick-label    a label in the readout's face, colours and box, given the
//                                     next number at every tick
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <cstring>

namespace {

class Box : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(128, 128, 128)); }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("bare window"));
  window.resize(151, 227);
  if (argc > 1 && std::strcmp(argv[1], "--faces") == 0) {
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"),
                               {QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP")});
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐ明朝"),
                               {QStringLiteral("IPAPMincho"), QStringLiteral("Noto Serif CJK JP")});
    window.setStyleSheet(QStringLiteral(
        "QWidget { font: 12px \"ＭＳ Ｐゴシック\"; }"
        "#big { font: 21px \"ＭＳ Ｐゴシック\"; } #readout { font: 21px \"ＭＳ Ｐ明朝\"; }"
        "#small { font: 13px \"ＭＳ Ｐ明朝\"; }"));
    const struct {
      const char* name;
      const char* text;
      int y;
    } labels[] = {{"plain", "サンプリング", 4}, {"big", "PLAY", 30}, {"readout", "000000", 60}, {"small", "ｍｓ", 90}};
    for (const auto& l : labels) {
      auto* label = new QLabel(QString::fromUtf8(l.text), &window);
      label->setObjectName(QString::fromLatin1(l.name));
      label->move(4, l.y);
      label->adjustSize();
    }
  }
  const char* mode = argc > 1 ? argv[1] : "";
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  tick.setInterval(100);
  int ticks = 0;
  if (std::strcmp(mode, "--tick-label") == 0) {
    auto* label = new QLabel(QStringLiteral("000000"), &window);
    label->setStyleSheet(QStringLiteral(
        "font: 21px \"IPAPMincho\"; color: rgb(0, 0, 0); background-color: rgb(128, 128, 128);"));
    label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    label->setGeometry(56, 32, 73, 24);
    QObject::connect(&tick, &QTimer::timeout, label, [label, &ticks] { label->setText(QString::number(++ticks * 100)); });
  } else if (std::strcmp(mode, "--tick-box") == 0) {
    auto* box = new Box(&window);
    box->setGeometry(56, 32, 73, 24);
    QObject::connect(&tick, &QTimer::timeout, box, [box] { box->update(); });
  } else if (std::strcmp(mode, "--tick") == 0) {
    QObject::connect(&tick, &QTimer::timeout, &window, [&ticks] { ++ticks; });
  }
  if (std::strncmp(mode, "--tick", 6) == 0) tick.start();
  window.show();
  return app.exec();
}
