/*
 * Drives the desktop plug-ins through real GTK windows and dialogs and checks what comes back
 * through their callbacks. PluginTest gives each test a window with a view and a small registry; a
 * plug-in is registered there, asked for something, and its dialog is found among the toplevels
 * and answered by code. Results arrive from the main loop, so the tests run it until a callback
 * has fired. The URL opener is tested in a child process instead, and the last two tests cover how
 * the library finds plug-ins and how the shell registers them.
 */
#include <cairo-pdf.h>
#include <gtest/gtest.h>
#include <gtk/gtkunixprint.h>
#include <poppler.h>

#include <filesystem>
#include <map>

#include "platform/async/loop.h"
#include "platform/plugins/engine_binding.h"
#include "plugin_registrant.h"
#include "plugins/file_selector_plugin.h"
#include "plugins/printing_plugin.h"
#include "plugins/window_size_plugin.h"
#include "shell_process.h"
#include "support/test_env.h"
#include "support/ui_harness.h"
#include "x11_probe.h"

using namespace till;
using namespace till::test;

namespace {

// A registry as the view keeps it, for plug-ins registered in this process.
class TestRegistry final : public PluginRegistry {
 public:
  // The view is only borrowed, so it must outlive the registry's use of it.
  explicit TestRegistry(GtkWidget* view) : view_(view) {}
  // The registrar keeps its own copy of the name and a plain pointer back to the registry. The
  // plug-in itself is stored in the registry, so it survives when the registrar is dropped, but
  // the registrar must not outlive the registry.
  std::unique_ptr<PluginRegistrar> registrarForPlugin(std::string_view name) override {
    struct Registrar final : PluginRegistrar {
      TestRegistry* registry;
      std::string name;
      std::string_view pluginName() const override { return name; }
      GtkWidget* view() const override { return registry->view_; }
      void registerPlugin(std::shared_ptr<Plugin> plugin) override {
        // A second registration under the same name replaces the first.
        registry->plugins_[name] = std::move(plugin);
      }
    };
    auto r = std::make_unique<Registrar>();
    r->registry = this;
    r->name = std::string(name);
    return r;
  }
  std::shared_ptr<Plugin> plugin(std::string_view name) const override {
    auto it = plugins_.find(std::string(name));
    return it == plugins_.end() ? nullptr : it->second;
  }

 private:
  GtkWidget* view_;
  std::map<std::string, std::shared_ptr<Plugin>> plugins_;
};

class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip leaves SetUp before anything is built, so window, view and registry stay null.
    if (!initGtk()) GTEST_SKIP() << "no display";
    window = std::make_unique<TestWindow>(640, 480);
    // A managed widget belongs to the container it is added to, so the box goes when the window
    // does and the raw pointer must not be used after that.
    view = Gtk::make_managed<Gtk::Box>();
    window->window().add(*view);
    registry = std::make_unique<TestRegistry>(GTK_WIDGET(view->gobj()));
  }
  void TearDown() override {
    // Dialogs a failed test left open.
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l; l = l->next) {
      if (GTK_IS_DIALOG(l->data)) gtk_widget_hide(GTK_WIDGET(l->data));
    }
    // Frees only the list cells; the windows belong to GTK.
    g_list_free(tops);
    // The window goes after the dialogs are hidden, since they may be transient for it.
    window.reset();
  }
  // Runs the registration function and returns what it stored under the name, which must therefore
  // be the name that function is registered for. A plug-in of another kind makes the cast throw.
  // The reference stays valid after the temporary pointer is gone because the registry holds the
  // plug-in.
  template <class T>
  T& registered(void (*registerWith)(PluginRegistrar*), std::string_view name) {
    auto registrar = registry->registrarForPlugin(name);
    registerWith(registrar.get());
    return dynamic_cast<T&>(*registry->plugin(name));
  }
  // The first shown toplevel dialog of that type, once it is there.
  template <class Check>
  GtkWidget* waitForDialog(Check isType) {
    GtkWidget* found = nullptr;
    runUntil([&] {
      GList* tops = gtk_window_list_toplevels();
      for (GList* l = tops; l; l = l->next) {
        // The visibility test passes over a dialog that an earlier case has answered and that is
        // merely hidden, so a loop over cases gets the new one.
        if (isType(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) found = GTK_WIDGET(l->data);
      }
      g_list_free(tops);
      return found != nullptr;
    });
    // Null when runUntil ended without finding a dialog, which callers check before using it.
    return found;
  }

  std::unique_ptr<TestWindow> window;
  Gtk::Box* view = nullptr;
  std::unique_ptr<TestRegistry> registry;
};

// A PDF of the given number of pages, drawn with cairo.
std::string makePdf(int pages) {
  std::string bytes;
  // Cairo hands the document over in pieces, and the callback appends each to the string passed as
  // the closure. Sizes are in points.
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(
      [](void* closure, const unsigned char* data, unsigned int length) {
        // The length is passed on because PDF data can contain zero bytes.
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &bytes, 595, 842);
  cairo_t* cr = cairo_create(surface);
  for (int i = 0; i < pages; ++i) {
    cairo_rectangle(cr, 50, 50, 200, 100);
    cairo_fill(cr);
    // Ends the current page and starts an empty one, so each turn of the loop makes exactly one
    // page.
    cairo_show_page(cr);
  }
  // The context holds a reference to the surface, so it has to go first. Destroying the surface
  // then finishes the document and writes its last part through the callback, and only after that
  // is the string complete.
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return bytes;
}

// Gives -1 for a file that cannot be opened as a PDF, so a comparison with an expected count fails
// instead of crashing. Poppler takes a URI, hence the conversion of the path.
int pdfPages(const std::string& path) {
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  PopplerDocument* doc = poppler_document_new_from_file(uri, nullptr, &error);
  g_free(uri);
  if (!doc) {
    g_clear_error(&error);
    return -1;
  }
  int n = poppler_document_get_n_pages(doc);
  g_object_unref(doc);
  return n;
}

}  // namespace

TEST_F(PluginTest, TheWindowPluginSetsTheMinimumSizeAndFullScreenOnTheViewsWindow) {
  auto& plugin = registered<WindowPlugin>(window_size_plugin_register_with_registrar, kWindowPluginName);
  // Both calls come before the window is shown, so the test also covers settings made ahead of
  // mapping.
  plugin.setMinimumSize(500, 500);
  // Without a window manager GDK announces the initial state in _NET_WM_STATE at mapping.
  plugin.setFullScreen(true);
  window->showAndFocus();
  X11Probe probe;
  // The X window id is read after the window is shown, because the X window has to exist by then.
  // The checks ask the X server and not GTK, so they see what a window manager would see.
  unsigned long xid = xidOf(window->window());
  int w = 0, h = 0;
  ASSERT_TRUE(probe.minimumSize(xid, w, h));
  EXPECT_EQ(w, 500);
  EXPECT_EQ(h, 500);
  auto state = probe.atomList(xid, "_NET_WM_STATE");
  EXPECT_NE(std::find(state.begin(), state.end(), "_NET_WM_STATE_FULLSCREEN"), state.end());
}

TEST_F(PluginTest, TheWindowPluginDoesNothingForAViewOutsideAWindow) {
  const std::size_t toplevelsBefore = Gtk::Window::list_toplevels().size();
  // GTK returns a parentless widget as its own toplevel and not null, so the plug-in has to notice
  // that this toplevel is no window.
  Gtk::Box loose;
  TestRegistry looseRegistry(GTK_WIDGET(loose.gobj()));
  auto registrar = looseRegistry.registrarForPlugin(kWindowPluginName);
  window_size_plugin_register_with_registrar(registrar.get());
  auto& plugin = dynamic_cast<WindowPlugin&>(*looseRegistry.plugin(kWindowPluginName));
  plugin.setMinimumSize(500, 500);
  plugin.setFullScreen(true);
  // Nothing to change: the box stays loose and no window appeared for it.
  EXPECT_EQ(loose.get_toplevel(), &loose);
  EXPECT_FALSE(loose.get_mapped());
  // The count is compared with the one taken at the start, since other toplevels may exist in the
  // process.
  EXPECT_EQ(Gtk::Window::list_toplevels().size(), toplevelsBefore);
}

TEST_F(PluginTest, TheFileChooserGivesThePickedFileOrNothingWhenCancelled) {
  window->showAndFocus();
  TempDir dir;
  // The file has to exist for the chooser to select it; its content plays no part.
  writeFile(dir.file("picture.png"), "not really a picture");
  auto& chooser =
      registered<FileChooserPlugin>(file_selector_plugin_register_with_registrar, kFileChooserPluginName);

  // Both cases select the same file, so the cancelled one shows that the result follows the
  // response and not the selection.
  struct Case {
    int response;
    std::optional<std::string> expected;
  } cases[] = {{GTK_RESPONSE_ACCEPT, dir.file("picture.png")}, {GTK_RESPONSE_CANCEL, std::nullopt}};
  for (const auto& c : cases) {
    int calls = 0;
    // The starting text differs from both expected results. Without it, a cancel that gives
    // nothing would look the same as a callback that never ran.
    std::optional<std::string> got = "(not called)";
    OpenFileOptions options{"Choose a picture", "Choose", {{"Pictures", {"*.png"}, {"image/png"}}}};
    chooser.openFile(options, [&](std::optional<std::string> path) {
      ++calls;
      got = std::move(path);
    });
    GtkWidget* dialog = waitForDialog([](gpointer w) { return GTK_IS_FILE_CHOOSER_DIALOG(w); });
    ASSERT_NE(dialog, nullptr);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Choose a picture");
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), window->window().gobj());
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), dir.path().c_str());
    gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(dialog), dir.file("picture.png").c_str());
    // The chooser loads the folder in the background and the selection takes effect only later.
    // Accepting before a file name is there could return nothing.
    runUntil([&] {
      g_autofree char* f = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
      return f != nullptr;
    });
    gtk_dialog_response(GTK_DIALOG(dialog), c.response);
    ASSERT_TRUE(runUntil([&] { return calls == 1; }));
    EXPECT_EQ(got, c.expected);
    // Runs whatever is still queued, so a second call of the callback, for instance when the
    // dialog closes, would show in the count.
    runPendingWork();
    EXPECT_EQ(calls, 1);
  }
}

TEST_F(PluginTest, TheSaveChooserOpensInTheFolderSuggestsTheNameAsksBeforeReplacingAndWritesNothing) {
  window->showAndFocus();
  TempDir dir;
  auto& chooser =
      registered<FileChooserPlugin>(file_selector_plugin_register_with_registrar, kFileChooserPluginName);
  // The expected path names a file that does not exist, since a save chooser may return a new
  // name.
  struct Case {
    int response;
    std::optional<std::string> expected;
  } cases[] = {{GTK_RESPONSE_ACCEPT, dir.file("document.pdf")}, {GTK_RESPONSE_CANCEL, std::nullopt}};
  for (const auto& c : cases) {
    int calls = 0;
    std::optional<std::string> got = "(not called)";
    SaveFileOptions options{
        "Share the invoice", "_Save", "document.pdf", {{"PDF documents", {"*.pdf"}, {}}}, dir.path()};
    chooser.saveFile(options, [&](std::optional<std::string> path) {
      ++calls;
      got = std::move(path);
    });
    GtkWidget* dialog = waitForDialog([](gpointer w) { return GTK_IS_FILE_CHOOSER_DIALOG(w); });
    ASSERT_NE(dialog, nullptr);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Share the invoice");
    EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(dialog)), GTK_FILE_CHOOSER_ACTION_SAVE);
    // Only the setting is checked. The folder is empty, so accepting raises no question about
    // replacing.
    EXPECT_TRUE(gtk_file_chooser_get_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog)));
    g_autofree char* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(dialog));
    EXPECT_STREQ(name, "document.pdf");
    // The chooser opens in the folder asked for.
    EXPECT_TRUE(runUntil([&] {
      g_autofree char* f = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
      return f != nullptr && std::string(f) == dir.file("document.pdf");
    }));
    gtk_dialog_response(GTK_DIALOG(dialog), c.response);
    ASSERT_TRUE(runUntil([&] { return calls == 1; }));
    EXPECT_EQ(got, c.expected);
    // The chooser just returns a path, and writing the file is left to the caller. Creating it
    // here already would make the folder non-empty.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
}

TEST_F(PluginTest, PrintingRendersEveryPageOfThePdf) {
  TempDir dir;
  std::string out = dir.file("printed.pdf");
  std::optional<PrintOutcome> outcome;
  // The export action writes straight to the given file without a dialog, so this runs unattended.
  // The output path must stay alive while the operation runs, which the local string ensures.
  printing_plugin_run(window->window().gobj(), makePdf(3), "Invoice", GTK_PRINT_OPERATION_ACTION_EXPORT,
                      out.c_str(), nullptr, [&](PrintOutcome o) { outcome = o; });
  ASSERT_TRUE(runUntil([&] { return outcome.has_value(); }));
  EXPECT_EQ(outcome->kind, PrintOutcome::Kind::Printed) << outcome->message;
  // The exported file is opened again and counted: three pages went in, so three must come out.
  EXPECT_EQ(pdfPages(out), 3);
}

TEST_F(PluginTest, PrintingSomethingThatIsNotAPdfFailsWithAMessage) {
  auto& printing = registered<PrintingPlugin>(printing_plugin_register_with_registrar, kPrintingPluginName);
  std::optional<PrintOutcome> outcome;
  // Nobody answers a dialog in this test, so the outcome has to arrive without one.
  printing.printPdf("hello", "Invoice", "", [&](PrintOutcome o) { outcome = o; });
  ASSERT_TRUE(runUntil([&] { return outcome.has_value(); }));
  EXPECT_EQ(outcome->kind, PrintOutcome::Kind::Failed);
  EXPECT_FALSE(outcome->message.empty());
}

// The dialog's "Print to File" as the cashier picks it from the printer list.
GtkPrinter* pickFilePrinter(GtkWidget* dialog) {
  // Walks the dialog's widgets depth first with an explicit stack and stops at the first tree
  // view, which is taken to be the printer list.
  std::vector<GtkWidget*> open{dialog};
  GtkTreeView* list = nullptr;
  while (!open.empty() && !list) {
    GtkWidget* w = open.back();
    open.pop_back();
    if (GTK_IS_TREE_VIEW(w)) list = GTK_TREE_VIEW(w);
    if (GTK_IS_CONTAINER(w)) {
      GList* kids = gtk_container_get_children(GTK_CONTAINER(w));
      for (GList* k = kids; k; k = k->next) open.push_back(GTK_WIDGET(k->data));
      g_list_free(kids);
    }
  }
  if (!list) return nullptr;
  GtkPrinter* picked = nullptr;
  // Printers are added to the list in the background, so the rows are tried again on each check
  // until a match turns up.
  runUntil([&] {
    GtkTreeModel* model = gtk_tree_view_get_model(list);
    GtkTreeIter row;
    for (bool more = gtk_tree_model_get_iter_first(model, &row); more && !picked;
         more = gtk_tree_model_iter_next(model, &row)) {
      // Selecting a row and asking the dialog for its printer avoids relying on the column layout
      // of GTK's internal model.
      gtk_tree_selection_select_iter(gtk_tree_view_get_selection(list), &row);
      GtkPrinter* p = gtk_print_unix_dialog_get_selected_printer(GTK_PRINT_UNIX_DIALOG(dialog));
      // A virtual printer that accepts PDF is the one wanted. The search stops there and leaves
      // that row selected, which the caller needs because the dialog's settings depend on the
      // chosen printer.
      if (p && gtk_printer_is_virtual(p) && gtk_printer_accepts_pdf(p)) picked = p;
    }
    return picked != nullptr;
  });
  return picked;
}

TEST_F(PluginTest, PrintingOpensThePrintDialogWhosePrintToFileWritesIntoTheFolderAndReportsACancel) {
  window->showAndFocus();
  TempDir dir;
  auto& printing = registered<PrintingPlugin>(printing_plugin_register_with_registrar, kPrintingPluginName);
  std::optional<PrintOutcome> outcome;
  printing.printPdf(makePdf(1), "Invoice", dir.path(), [&](PrintOutcome o) { outcome = o; });
  GtkWidget* dialog = waitForDialog([](gpointer w) { return GTK_IS_PRINT_UNIX_DIALOG(w); });
  ASSERT_NE(dialog, nullptr);
  // The dialog is open but unanswered, so no outcome may have been reported yet.
  EXPECT_FALSE(outcome.has_value());
  ASSERT_NE(pickFilePrinter(dialog), nullptr) << "no Print to File";
  std::string uri;
  // The output address is filled in some time after the printer is selected, so the settings are
  // fetched afresh until it is there.
  EXPECT_TRUE(runUntil([&] {
    GtkPrintSettings* settings = gtk_print_unix_dialog_get_settings(GTK_PRINT_UNIX_DIALOG(dialog));
    const char* out = gtk_print_settings_get(settings, GTK_PRINT_SETTINGS_OUTPUT_URI);
    // The text belongs to the settings object, which is a new reference on each call. It is copied
    // before that reference is released.
    uri = out ? out : "";
    g_object_unref(settings);
    return !uri.empty();
  }));
  g_autofree char* expected = g_filename_to_uri(dir.file("output.pdf").c_str(), nullptr, nullptr);
  EXPECT_EQ(uri, expected) << "not the working folder";
  // Cancelling after the address was checked ends the test without writing a file and covers the
  // cancelled outcome too.
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(runUntil([&] { return outcome.has_value(); }));
  EXPECT_EQ(outcome->kind, PrintOutcome::Kind::Cancelled);
}

// The URL opener in the real tillfront, with a stand-in browser registered for https in
// the child's own data and configuration folders.
TEST(UrlOpenerPlugin, AnAddressGoesToTheDesktopsHandlerAndAnUnhandledOneFails) {
  // The environment is checked instead of starting GTK, because the windows belong to the child
  // process.
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  TempDir dir;
  std::string data = dir.file("data"), config = dir.file("config"), opened = dir.file("opened.txt");
  std::filesystem::create_directories(data + "/applications");
  std::filesystem::create_directories(config);
  // The script writes its first argument to the file without a trailing newline, so the content
  // can be compared exactly with the address.
  writeFile(dir.file("browser.sh"), "#!/bin/sh\nprintf '%s' \"$1\" > '" + opened + "'\n");
  // The desktop entry runs the script directly, so it needs the execute permission.
  std::filesystem::permissions(dir.file("browser.sh"), std::filesystem::perms::owner_all);
  writeFile(data + "/applications/till-test-browser.desktop",
            "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" + dir.file("browser.sh") +
                " %u\nMimeType=x-scheme-handler/https;\n");
  // The entry declares that it can handle https; this file makes it the default.
  writeFile(config + "/mimeapps.list",
            "[Default Applications]\nx-scheme-handler/https=till-test-browser.desktop\n");
  std::vector<std::pair<std::string, std::string>> env{{"XDG_DATA_HOME", data}, {"XDG_CONFIG_HOME", config}};

  std::string bundle = copyBundle(dir.path(), TILL_STUB_CORE);
  X11Probe probe;
  {
    ShellProcess p(bundle + "/tillfront", {"--open-url=https://shop.example/my-account/lost-password/"},
                   bundle, env);
    unsigned long window = probe.waitForWindow(p.pid(), "stub-ready");
    // The shell creates the file before the script has written to it, so existing is not enough
    // and the content is awaited as well.
    EXPECT_TRUE(runUntil([&] { return std::filesystem::exists(opened) && !readFile(opened).empty(); }));
    probe.close(window);
    EXPECT_EQ(p.wait(), 0);
    EXPECT_EQ(p.value("url"), "opened");
    EXPECT_EQ(readFile(opened), "https://shop.example/my-account/lost-password/");
  }
  {
    ShellProcess p(bundle + "/tillfront", {"--open-url=tilltest-nothing:here"}, bundle, env);
    unsigned long window = probe.waitForWindow(p.pid(), "stub-ready");
    probe.close(window);
    EXPECT_EQ(p.wait(), 0);
    // Only the start of the text is compared, since the reason after it may vary. The child still
    // ends with status 0: a failed address is an outcome, not a crash.
    EXPECT_EQ(p.value("url").rfind("failed ", 0), 0u) << p.out();
  }
}

// The library's side of the hand-over: what it keeps of the host, and the plug-ins by kind.
TEST(EngineBinding, TheLibraryKeepsTheHostsArgumentsAndFindsThePluginsByKind) {
  if (!initGtk()) GTEST_SKIP() << "no display";
  Gtk::Box view;
  TestRegistry registry(GTK_WIDGET(view.gobj()));
  EngineHost host;
  host.view = GTK_WIDGET(view.gobj());
  host.registry = &registry;
  host.arguments = {"a", "b c"};
  host.assetsPath = "/bundle/data/vantle_assets";
  bindEngineHost(host);
  EXPECT_EQ(entrypointArguments(), (std::vector<std::string>{"a", "b c"}));
  EXPECT_EQ(assetsPath(), "/bundle/data/vantle_assets");
  EXPECT_EQ(engineView(), host.view);
  EXPECT_EQ(windowPlugin(), nullptr);

  // A plug-in missing from the registry fails the task with a message.
  Task<UrlOpenOutcome> noOpener = openUrl("https://x.example/");
  // The task is finished at once, without the loop running, and the error surfaces only when the
  // result is read.
  ASSERT_TRUE(noOpener.done());
  EXPECT_THROW(noOpener.result(), std::runtime_error);

  auto registrar = registry.registrarForPlugin(kWindowPluginName);
  window_size_plugin_register_with_registrar(registrar.get());
  // The host was not bound again, so the lookup goes to the registry at the time of the call and
  // finds plug-ins added later.
  EXPECT_NE(windowPlugin(), nullptr);
  // The wrong kind under a name is not taken for the right one.
  auto wrong = registry.registrarForPlugin(kPrintingPluginName);
  window_size_plugin_register_with_registrar(wrong.get());
  EXPECT_EQ(printingPlugin(), nullptr);
  // The binding is process-wide and points at the local view and registry, so it is emptied before
  // they go out of scope.
  bindEngineHost(EngineHost{});
}

// The shell's registration: one registrar per name, in the order the library relies on,
// each given its plug-in, and all four released only after the last registration.
TEST(PluginRegistration, TheShellRegistersTheFourPluginsInOrderAndReleasesTheRegistrarsAfterwards) {
  if (!initGtk()) GTEST_SKIP() << "no display";
  struct Recording final : PluginRegistry {
    std::vector<std::string> log;
    std::map<std::string, std::shared_ptr<Plugin>> plugins;
    std::unique_ptr<PluginRegistrar> registrarForPlugin(std::string_view name) override {
      struct Registrar final : PluginRegistrar {
        Recording* owner;
        std::string name;
        // Logging from the destructor makes the moment of release part of the recorded order.
        ~Registrar() override { owner->log.push_back("release " + name); }
        std::string_view pluginName() const override { return name; }
        // Registration has to work without a view, since none is offered here.
        GtkWidget* view() const override { return nullptr; }
        void registerPlugin(std::shared_ptr<Plugin> plugin) override {
          owner->log.push_back("register " + name);
          owner->plugins[name] = std::move(plugin);
        }
      };
      log.push_back("get " + std::string(name));
      auto r = std::make_unique<Registrar>();
      r->owner = this;
      r->name = std::string(name);
      return r;
    }
    std::shared_ptr<Plugin> plugin(std::string_view name) const override {
      auto it = plugins.find(std::string(name));
      return it == plugins.end() ? nullptr : it->second;
    }
  } registry;
  vt_register_plugins(&registry);
  // All four registrars are still held when the last plug-in is registered, and they are then
  // released in reverse order, the last one obtained going first.
  EXPECT_EQ(registry.log,
            (std::vector<std::string>{
                "get WindowSizePlugin", "register WindowSizePlugin", "get FileSelectorPlugin",
                "register FileSelectorPlugin", "get PrintingPlugin", "register PrintingPlugin",
                "get UrlLauncherPlugin", "register UrlLauncherPlugin", "release UrlLauncherPlugin",
                "release PrintingPlugin", "release FileSelectorPlugin", "release WindowSizePlugin"}));
  // The lookups use the library's name constants, so a name spelled differently by the shell would
  // give null here. They also show that the plug-ins outlive their registrars.
  EXPECT_NE(dynamic_cast<WindowPlugin*>(registry.plugin(kWindowPluginName).get()), nullptr);
  EXPECT_NE(dynamic_cast<FileChooserPlugin*>(registry.plugin(kFileChooserPluginName).get()), nullptr);
  EXPECT_NE(dynamic_cast<PrintingPlugin*>(registry.plugin(kPrintingPluginName).get()), nullptr);
  EXPECT_NE(dynamic_cast<UrlOpenerPlugin*>(registry.plugin(kUrlOpenerPluginName).get()), nullptr);
}
