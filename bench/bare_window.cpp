// The baseline for start-up time and memory: the smallest Qt Widgets program that opens a window,
// built with the same compiler, flags and Qt as Ternwick.
//
//   bench_bare_window            an empty window: no text, so no font is ever looked up
//   bench_bare_window --faces    one label in each of the window's Japanese faces and sizes, as
//                                Ternwick's form asks for them: what any window showing this
//                                text pays before it appears
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QWidget>
#include <cstring>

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
  window.show();
  return app.exec();
}
