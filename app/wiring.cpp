// The wiring table: every event of the window's controls and components, and the handler it runs.
// Each entry runs its handler through the guard, so no error unwinds into Qt's event dispatch.
#include "app/wiring.h"

#include <QAbstractButton>
#include <QAction>
#include <functional>
#include <string>

#include "components/guard.h"
#include "components/scroll_bar.h"
#include "components/timer.h"
#include "components/track_bar.h"
#include "media/sound/audio_backend.h"
#include "recorder/form1.h"

namespace {

using Handler = void (TForm1::*)();
using ScrollHandler = void (TForm1::*)(TScrollCode, int&);
using FileHandler = void (TForm1::*)(const std::string&);

// One row: a source of events and its handler. The constructors decide which event of the source
// counts (a button's click, a menu item's choice, a tick, a user's move), and refuse at compile time
// a handler that does not fit the source.
class Wire {
 public:
  Wire(QAbstractButton* button, Handler handler)
      : connect_([=](TForm1& form) {
          QObject::connect(button, &QAbstractButton::clicked, &form,
                           [&form, handler] { guarded([&] { (form.*handler)(); }); });
        }) {}
  Wire(QAction* action, Handler handler)
      : connect_([=](TForm1& form) {
          QObject::connect(action, &QAction::triggered, &form,
                           [&form, handler] { guarded([&] { (form.*handler)(); }); });
        }) {}
  // The poll's guard shows a failure that repeats on every tick once, not once per tick.
  Wire(TTimer* timer, Handler handler)
      : connect_([=](TForm1& form) {
          timer->OnTimer = [&form, handler, guard = PollGuard()]() mutable { guard([&] { (form.*handler)(); }); };
        }) {}
  Wire(TTrackBar* bar, Handler handler)
      : connect_([=](TForm1& form) { bar->OnChange = [&form, handler] { guarded([&] { (form.*handler)(); }); }; }) {}
  struct MouseDown {
    Handler handler;
  };
  Wire(TTrackBar* bar, MouseDown press)
      : connect_([=](TForm1& form) {
          bar->OnMouseDown = [&form, press] { guarded([&] { (form.*press.handler)(); }); };
        }) {}
  Wire(TScrollBar* bar, ScrollHandler handler)
      : connect_([=](TForm1& form) {
          bar->OnScroll = [&form, handler](TScrollCode code, int& position) {
            guarded([&] { (form.*handler)(code, position); });
          };
        }) {}

  // The window's own event: a file dropped on it.
  Wire(std::function<void(const std::string&)>* event, FileHandler handler)
      : connect_([=](TForm1& form) {
          *event = [&form, handler](const std::string& fileName) { guarded([&] { (form.*handler)(fileName); }); };
        }) {}

  void connect(TForm1& form) const { connect_(form); }

 private:
  std::function<void(TForm1&)> connect_;
};

void wireEvents(TForm1& form) {
  // BitBtn6 (pause) has no row: it does nothing. FormCreate is no event of a control: the factory
  // runs it.
  const Wire table[] = {
      {form.FileOpenM, &TForm1::FileOpenMClick},
      {form.Timer1, &TForm1::Timer1Timer},
      {form.SaveM, &TForm1::SaveMClick},
      {form.ScrollBar1, &TForm1::ScrollBar1Scroll},
      {form.Button1, &TForm1::Button1Click},
      {form.BitBtn1, &TForm1::BitBtn1Click},
      {form.BitBtn2, &TForm1::BitBtn2Click},
      {form.BitBtn3, &TForm1::BitBtn3Click},
      {form.BitBtn4, &TForm1::BitBtn4Click},
      {form.BitBtn5, &TForm1::BitBtn5Click},
      {form.TrackBar1, &TForm1::TrackBar1Change},
      {&form.OnDropFile, &TForm1::FormDropFile},
      {form.TrackBar1, Wire::MouseDown{&TForm1::TrackBar1MouseDown}},
  };
  for (const Wire& wire : table) wire.connect(form);
}

}  // namespace

std::unique_ptr<TForm1> createForm1(std::unique_ptr<AudioBackend> backend) {
  auto form = std::make_unique<TForm1>(std::move(backend));
  wireEvents(*form);
  guarded([&] { form->FormCreate(); });
  return form;
}
