#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <string>
#include <vector>

#include "engine/till_project.h"
#include "engine/till_view.h"
#include "my_application.h"
#include "platform/plugins/engine_host.h"
#include "shell_process.h"
#include "support/test_env.h"
#include "support/ui_harness.h"
#include "x11_probe.h"

using namespace till::test;

namespace {

constexpr char kTitle[] = "Corvane POS App";

// Each test gets a fresh copy of the bundle and a sandboxed documents folder.
class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    probe = std::make_unique<X11Probe>();
  }
  std::string stubBundle() { return copyBundle(dir.path(), TILL_STUB_CORE); }
  std::string realBundle() { return copyBundle(dir.path()); }

  // Closes the window as a window manager would and returns the exit status.
  int closeAndWait(ShellProcess& p, unsigned long window) {
    probe->close(window);
    return p.wait();
  }

  TempDir dir;
  DocumentsSandbox documents;
  std::unique_ptr<X11Probe> probe;
};

}  // namespace

TEST(HeaderBarRule, OnlyAnX11WindowManagerOtherThanGnomeShellGetsThePlainTitle) {
  struct Case {
    bool x11;
    const char* wm;
    bool headerBar;
  } cases[] = {
      {true, "Openbox", false},    {true, "unknown", false},     {true, nullptr, false},
      {true, "GNOME Shell", true}, {true, "gnome shell", false}, {false, nullptr, true},
      {false, "Openbox", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(my_application_use_header_bar(c.x11, c.wm), c.headerBar)
        << "x11=" << c.x11 << " wm=" << (c.wm ? c.wm : "(null)");
  }
}

TEST_F(ShellTest, TheEntryPointGetsTheArgumentsWithoutTheProgramNameOnceThePluginsAreRegistered) {
  std::string bundle = stubBundle();
  ShellProcess p(bundle + "/tillfront", {"alpha", "two words", "--min-size"}, bundle);
  unsigned long window = probe->waitForWindow(p.pid(), "stub-ready");

  int w = 0, h = 0;
  probe->size(window, w, h);
  EXPECT_EQ(w, 700);
  EXPECT_EQ(h, 700);
  EXPECT_EQ(probe->title(window), kTitle);
  // The window plug-in, reached through the registry the view handed over. GTK publishes its
  // own minimum first, so wait for the plug-in's.
  EXPECT_TRUE(runUntil([&] { return probe->minimumSize(window, w, h) && w == 500; }));
  EXPECT_EQ(w, 500);
  EXPECT_EQ(h, 500);
  EXPECT_EQ(closeAndWait(p, window), 0);

  EXPECT_EQ(p.value("abi"), "1");
  EXPECT_EQ(p.values("arg"), (std::vector<std::string>{"alpha", "two words", "--min-size"}));
  EXPECT_EQ(p.values("plugin"),
            (std::vector<std::string>{"WindowSizePlugin registered", "FileSelectorPlugin registered",
                                      "PrintingPlugin registered", "UrlLauncherPlugin registered"}));
  EXPECT_EQ(p.value("assets"), bundle + "/data/vantle_assets");
  // Set by the shell before anything else: no core file of the process, no reading its memory.
  EXPECT_EQ(p.value("dumpable"), "0");
  // No window manager runs under Xvfb, so GDK reports none by the name "GNOME Shell".
  EXPECT_EQ(p.value("title"), kTitle);
  EXPECT_EQ(p.value("titlebar"), "none");
  EXPECT_EQ(p.value("default-size"), "700x700");
  EXPECT_EQ(p.value("icon"), "yes");
  EXPECT_EQ(p.value("view-is-child"), "yes");
  EXPECT_EQ(p.value("view-focus"), "yes");
}

TEST_F(ShellTest, NoArgumentsGiveAnEmptyArgumentList) {
  std::string bundle = stubBundle();
  ShellProcess p(bundle + "/tillfront", {}, bundle);
  unsigned long window = probe->waitForWindow(p.pid(), "stub-ready");
  EXPECT_EQ(closeAndWait(p, window), 0);
  EXPECT_EQ(p.value("argc"), "0");
}

TEST_F(ShellTest, TheTitleBarFollowsTheWindowManagersName) {
  struct Case {
    const char* wm;
    const char* titlebar;
    const char* title;  // with a header bar GTK copies the header's title for the window manager
  } cases[] = {{"GNOME Shell", "header", kTitle}, {"Openbox", "none", kTitle}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wm);
    FakeWindowManager wm(c.wm);
    TempDir run;
    std::string bundle = copyBundle(run.path(), TILL_STUB_CORE);
    ShellProcess p(bundle + "/tillfront", {}, bundle);
    unsigned long window = probe->waitForWindow(p.pid(), "stub-ready");
    bool header = std::string(c.titlebar) == "header";
    // The header bar replaces the window manager's decorations.
    EXPECT_EQ(probe->decorationsOff(window), header);
    EXPECT_EQ(closeAndWait(p, window), 0);
    EXPECT_EQ(p.value("titlebar"), c.titlebar);
    EXPECT_EQ(p.value("title"), c.title);
    if (header) {
      EXPECT_EQ(p.value("header-title"), kTitle);
      EXPECT_EQ(p.value("header-close"), "yes");
      EXPECT_EQ(p.value("header-visible"), "yes");
    }
  }
}

TEST_F(ShellTest, TheRealLibraryStartsInA700By700WindowWithTheIconFromTheWorkingDirectory) {
  std::string bundle = realBundle();
  ShellProcess p(bundle + "/tillfront", {"ignored"}, bundle);
  unsigned long window = probe->waitForWindow(p.pid());
  int w = 0, h = 0;
  probe->size(window, w, h);
  EXPECT_EQ(w, 700);
  EXPECT_EQ(h, 700);
  EXPECT_EQ(probe->title(window), kTitle);
  EXPECT_TRUE(probe->hasProperty(window, "_NET_WM_ICON"));
  // The library finds the shell's window plug-in by its interface, across the two libraries.
  EXPECT_TRUE(runUntil([&] { return probe->minimumSize(window, w, h) && w == 500; }));
  EXPECT_EQ(h, 500);
  EXPECT_EQ(closeAndWait(p, window), 0);
}

// With the stand-in library everything on the output is the shell's own.
TEST_F(ShellTest, StartedElsewhereTheWindowHasNoIconAndNothingIsSaid) {
  std::string bundle = stubBundle();
  TempDir elsewhere;
  ShellProcess p(bundle + "/tillfront", {}, elsewhere.path());
  unsigned long window = probe->waitForWindow(p.pid(), "stub-ready");
  EXPECT_EQ(probe->title(window), kTitle);
  EXPECT_FALSE(probe->hasProperty(window, "_NET_WM_ICON"));
  EXPECT_EQ(closeAndWait(p, window), 0);
  EXPECT_EQ(p.value("icon"), "no");
  EXPECT_EQ(p.err(), "");
}

TEST_F(ShellTest, TwoStartsGiveTwoIndependentWindows) {
  std::string bundle = realBundle();
  ShellProcess first(bundle + "/tillfront", {}, bundle);
  ShellProcess second(bundle + "/tillfront", {}, bundle);
  unsigned long a = probe->waitForWindow(first.pid());
  unsigned long b = probe->waitForWindow(second.pid());
  EXPECT_NE(a, b);
  EXPECT_EQ(probe->windowsOf(first.pid()).size(), 1u);
  EXPECT_EQ(probe->windowsOf(second.pid()).size(), 1u);
  // Closing one leaves the other running.
  EXPECT_EQ(closeAndWait(first, a), 0);
  EXPECT_EQ(probe->windowsOf(second.pid()).size(), 1u);
  EXPECT_EQ(closeAndWait(second, b), 0) << second.err();
}

TEST_F(ShellTest, WithoutASessionBusTheNonUniqueApplicationStillOpensItsWindow) {
  std::string bundle = stubBundle();
  ShellProcess p(bundle + "/tillfront", {}, bundle,
                 {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"}});
  unsigned long window = probe->waitForWindow(p.pid(), "stub-ready");
  EXPECT_EQ(closeAndWait(p, window), 0);
  EXPECT_EQ(p.err().find("Failed to register"), std::string::npos) << p.err();
}

namespace {

struct Captured {
  std::vector<std::string> messages;
};

void captureWarning(const gchar* domain, GLogLevelFlags, const gchar* message, gpointer data) {
  // Registered for the NULL domain only; a domain here would be a mistake.
  static_cast<Captured*>(data)->messages.push_back(std::string(domain ? domain : "") + "|" + message);
}

}  // namespace

// Registration of a non-unique application fails only when its D-Bus objects cannot be
// exported. Here another application object of this process has already exported them on
// the shared session connection, which is a real registration failure of the same call.
TEST(ShellRegistration, AFailedRegistrationWarnsAndEndsWithStatusOneWithoutAWindow) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    GTEST_SKIP() << "no D-Bus session bus";
  }
  GApplication* first = g_application_new("com.zqpos.linux.tillfront", G_APPLICATION_NON_UNIQUE);
  ASSERT_TRUE(g_application_register(first, nullptr, nullptr));

  Captured captured;
  guint handler = g_log_set_handler(nullptr, G_LOG_LEVEL_WARNING, captureWarning, &captured);
  MyApplication* app = my_application_new();
  const char* argv[] = {"tillfront", "x", nullptr};
  int status = g_application_run(G_APPLICATION(app), 2, const_cast<char**>(argv));
  g_log_remove_handler(nullptr, handler);

  EXPECT_EQ(status, 1);
  ASSERT_EQ(captured.messages.size(), 1u);
  EXPECT_EQ(captured.messages[0].rfind("|Failed to register: ", 0), 0u) << captured.messages[0];
  EXPECT_GT(captured.messages[0].size(), std::string("|Failed to register: ").size());
  EXPECT_EQ(gtk_application_get_windows(GTK_APPLICATION(app)), nullptr);
  g_object_unref(app);
  g_object_unref(first);
  g_object_unref(bus);
}

// The real library, loaded in this process through the same project and view the shell
// uses: its entry point runs from the view's idle callback and builds its root in the view.
TEST(ShellEngine, TheViewLoadsTheLibraryAndItsEntryPointBuildsTheRootIntoTheView) {
  if (!initGtk()) GTEST_SKIP() << "no display";
  // Whatever the library keeps goes to a temporary documents folder.
  static auto* documents = new DocumentsSandbox();
  (void)documents;
  const char* built = std::getenv("TILL_BUNDLE");
  ASSERT_NE(built, nullptr) << "TILL_BUNDLE is not set (run the suite through ctest)";
  std::string bundle = built;
  // Kept for the rest of the process: the library's root lives on in it.
  static auto* window = new TestWindow(400, 300);
  TillProject* project = till_project_new_with_paths((bundle + "/data/vantle_assets").c_str(),
                                                     (bundle + "/data/icudtl.dat").c_str(),
                                                     (bundle + "/lib/libtillcore.so").c_str());
  const char* args[] = {"--one", nullptr};
  till_project_set_entrypoint_arguments(project, const_cast<char**>(args));
  TillView* view = till_view_new(project);
  g_object_unref(project);
  EXPECT_EQ(till_view_get_engine_state(view), TILL_VIEW_ENGINE_PENDING);  // not inside till_view_new
  gtk_widget_show(GTK_WIDGET(view));
  gtk_container_add(GTK_CONTAINER(window->window().gobj()), GTK_WIDGET(view));
  window->showAndFocus();
  ASSERT_TRUE(runUntil([&] { return till_view_get_engine_state(view) != TILL_VIEW_ENGINE_PENDING; }));
  EXPECT_EQ(till_view_get_engine_state(view), TILL_VIEW_ENGINE_RUNNING);
  // The root comes after the library's own start-up steps, which take longer on a busy machine.
  EXPECT_TRUE(runUntil([&] {
    GtkWidget* root = gtk_bin_get_child(GTK_BIN(view));
    return root && gtk_widget_get_mapped(root);
  }));
  // Whatever program loads the library, its entry point leaves the process without core dumps.
  EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
}

// The library's own symbols bind inside it when it loads: only the entry point and the
// plug-in interfaces' type information are seen from outside.
TEST(ShellEngine, TheLibraryExportsItsEntryPointAndThePluginInterfacesOnly) {
  const char* built = std::getenv("TILL_BUNDLE");
  ASSERT_NE(built, nullptr) << "TILL_BUNDLE is not set (run the suite through ctest)";
  void* library = dlopen((std::string(built) + "/lib/libtillcore.so").c_str(), RTLD_LAZY | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  EXPECT_NE(dlsym(library, till::kEntrySymbol), nullptr);
  for (const char* name :
       {"_ZTIN4till6PluginE", "_ZTIN4till12WindowPluginE", "_ZTIN4till17FileChooserPluginE",
        "_ZTIN4till14PrintingPluginE", "_ZTIN4till15UrlOpenerPluginE"}) {
    EXPECT_NE(dlsym(library, name), nullptr) << name;
  }
  // till::assetFile, till::startUp and the splash page's type: the library's own.
  for (const char* name :
       {"_ZN4till9assetFileERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE",
        "_ZN4till7startUpERN3Gtk3BinENS_15StartUpServicesE", "_ZTIN4till12SplashScreenE"}) {
    EXPECT_EQ(dlsym(library, name), nullptr) << name;
  }
  dlclose(library);
}

TEST(ShellEngine, AViewWhoseLibraryIsMissingReportsItAndStaysEmpty) {
  if (!initGtk()) GTEST_SKIP() << "no display";
  TempDir dir;
  TillProject* project = till_project_new_with_paths(dir.path().c_str(), "", dir.file("libnone.so").c_str());
  TillView* view = TILL_VIEW(g_object_ref_sink(till_view_new(project)));
  g_object_unref(project);
  Captured captured;
  guint handler = g_log_set_handler(nullptr, G_LOG_LEVEL_CRITICAL, captureWarning, &captured);
  runUntil([&] { return till_view_get_engine_state(view) != TILL_VIEW_ENGINE_PENDING; });
  g_log_remove_handler(nullptr, handler);
  EXPECT_EQ(till_view_get_engine_state(view), TILL_VIEW_ENGINE_FAILED);
  ASSERT_EQ(captured.messages.size(), 1u);
  EXPECT_NE(captured.messages[0].find("libnone.so"), std::string::npos);
  EXPECT_EQ(gtk_bin_get_child(GTK_BIN(view)), nullptr);
  gtk_widget_destroy(GTK_WIDGET(view));
  g_object_unref(view);
}
