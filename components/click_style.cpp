#include "components/click_style.h"

#include <QApplication>
#include <QStyleFactory>

ChannelClickStyle::ChannelClickStyle(QObject* owner, QStyle* base)
    : QProxyStyle(base ? base : QStyleFactory::create(QApplication::style()->name())) {
  setParent(owner);
}

int ChannelClickStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                 QStyleHintReturn* returnData) const {
  switch (hint) {
    // A left click in the channel steps one page towards the click; no button jumps to it.
    case SH_Slider_AbsoluteSetButtons:
      return Qt::NoButton;
    case SH_Slider_PageSetButtons:
      return Qt::LeftButton;
    case SH_ScrollBar_LeftClickAbsolutePosition:
    case SH_ScrollBar_MiddleClickAbsolutePosition:
      return false;
    // Right clicks belong to the window's popup menu.
    case SH_ScrollBar_ContextMenu:
      return false;
    default:
      return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
}
