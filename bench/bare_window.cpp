// The baseline for start-up time and memory: the smallest Qt Widgets program that opens a window,
// built with the same compiler, flags and Qt as Ternwick.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("bare window"));
  window.resize(151, 227);
  window.show();
  return app.exec();
}
