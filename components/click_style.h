#pragma once
// The style hints that make the track bar and the scroll bar take the channel click as a page step
// whatever the desktop's style prefers. Window thread only.
#include <QProxyStyle>

class ChannelClickStyle : public QProxyStyle {
 public:
  // Proxies `base` (taking it over), or a fresh instance of the application's style when null;
  // `owner` (the widget) owns the proxy.
  explicit ChannelClickStyle(QObject* owner, QStyle* base = nullptr);
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override;
};
