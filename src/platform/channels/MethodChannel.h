#pragma once
// Named method channels between the desktop runner and the app. The runner's
// side reaches the running instance over its local socket (InstanceChannel);
// here every call is dispatched to the handler installed for its channel.
// Unknown channels and calls without a handler get the empty answer.
#include <QString>
#include <QVariant>
#include <functional>

namespace orv::channels {

struct MethodCall {
  QString method;
  QVariant arguments;
};

// Returns the answer (a null QVariant is the empty answer).
using MethodCallHandler = std::function<QVariant(const MethodCall&)>;

class MethodChannel {
 public:
  explicit MethodChannel(QString name) : name_(std::move(name)) {}
  const QString& name() const { return name_; }
  // Replaces the channel's handler; an empty function removes it.
  void setMethodCallHandler(MethodCallHandler handler) const;
  bool hasHandler() const;

  // Delivers a call as the runner would. A handler that throws is printed
  // ("Method channel <name> error: " + error) and answered empty.
  static QVariant dispatch(const QString& channel, const MethodCall& call);

 private:
  QString name_;
};

}  // namespace orv::channels
