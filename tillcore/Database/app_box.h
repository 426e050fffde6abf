#pragma once
// appBox: the holder of the one open record-store box, "MyBox". Empty at process start;
// start-up sets it once openBox has completed, and it is never cleared: the box stays open
// until the process ends. The record-store façade reads it on every access.
//
// (The root navigator's key, the other global that code without a screen needs, belongs to
// the UI kit: navigatorKey() in platform/ui/navigator.h.)

#include <memory>

namespace till {

class BoxImpl;

// The open box, or empty while start-up has not opened it (or opening it failed).
std::shared_ptr<BoxImpl> appBox();
void setAppBox(std::shared_ptr<BoxImpl> box);

}  // namespace till
