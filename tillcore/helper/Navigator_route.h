#pragma once
// generateRoute: the application's one route table, the root navigator's route generator.
// Every named navigation (push, replace, push and remove all) comes here. The name picks the
// row, compared exactly (letter case counts); a name no row has opens the splash screen. A
// row's page maker reads the route's arguments and gives the page's own controllers (closed
// when the page leaves the navigator) and the page; a page whose first build fails shows the
// error view instead.
//
// A screen joins by exporting one page maker, `RoutePage xxxRoutePage(const RouteSettings&)`,
// and giving its row that maker.

#include <memory>
#include <string>

#include "platform/ui/navigator.h"

namespace till {

RoutePage generateRoute(const RouteSettings& settings);

// What generateRoute does to every page: the page, with the error view in its place when its
// first build fails.
PageBuilder guardedPage(PageBuilder build);

// The toolkit's error view: what a page whose first build failed shows instead (named
// "routeErrorPage", the error's text in it).
std::unique_ptr<Gtk::Widget> routeErrorPage(const std::string& routeName, const std::string& error);

}  // namespace till
