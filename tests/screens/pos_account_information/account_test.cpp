// The account screen: form checks, the multipart update with a picked picture, and errors.

#include <libsoup/soup.h>

#include <nlohmann/json.hpp>

#include "Database/app_storage.h"
#include "helper/theme_style.h"
#include "platform/async/loop.h"
#include "screens/pos_account_information/views/pos_account_info_screen.h"
#include "screens_fixture.h"
#include "support/test_env.h"

using namespace till;
using namespace till::test;
using Json = nlohmann::ordered_json;

namespace {

// One decoded part of a multipart body. fileName stays empty for a plain form field, because such
// a part has no "filename" parameter.
struct Part {
  std::string name;
  std::string fileName;
  std::string value;
};

// Rebuilds the form from a recorded request. libsoup needs the Content-Type header as well as the
// body, since the boundary that separates the parts stands in that header. A body it cannot parse
// gives a null form, and the result is then an empty list.
std::vector<Part> partsOf(const fake_store::ReceivedRequest& request) {
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_MULTIPART);
  soup_message_headers_replace(headers, "Content-Type", request.contentType.c_str());
  GBytes* body = g_bytes_new(request.body.data(), request.body.size());
  SoupMultipart* form = soup_multipart_new_from_message(headers, body);
  std::vector<Part> out;
  for (int i = 0; form && i < soup_multipart_get_length(form); ++i) {
    SoupMessageHeaders* h = nullptr;
    GBytes* bytes = nullptr;
    // The headers and bytes handed out here still belong to the form, so they are not released in
    // the loop and must not be used after soup_multipart_free.
    soup_multipart_get_part(form, i, &h, &bytes);
    GHashTable* params = nullptr;
    // The parameter table, unlike the headers, belongs to the caller. Both strings are copied into
    // the Part before the table is destroyed, as the looked-up pointers die with it.
    soup_message_headers_get_content_disposition(h, nullptr, &params);
    Part p;
    if (params) {
      if (auto* n = static_cast<const char*>(g_hash_table_lookup(params, "name"))) p.name = n;
      if (auto* f = static_cast<const char*>(g_hash_table_lookup(params, "filename"))) p.fileName = f;
      g_hash_table_destroy(params);
    }
    gsize size = 0;
    auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // g_bytes_get_data may return null for an empty part, hence the "" fallback. Passing the size
    // keeps zero bytes, which a PNG contains; a plain C string assignment would stop at the first
    // one.
    p.value.assign(data ? data : "", size);
    out.push_back(p);
  }
  if (form) soup_multipart_free(form);
  g_bytes_unref(body);
  soup_message_headers_unref(headers);
  return out;
}

class AccountTest : public ScreensTest {
 public:
  // The base may mark the test as skipped, and a skip does not leave this method by itself, so it
  // is asked for before signing in.
  void prepare() override {
    ScreensTest::prepare();
    if (IsSkipped()) return;
    signInDirectly();
  }
  // Looks the screen up anew at each call, so it must be called while the account screen is on
  // top; with another screen there the cast gives null.
  PosAccountInfoScreen& screen() { return *dynamic_cast<PosAccountInfoScreen*>(top()); }
  // Waiting for the end of loading alone is not enough: the stored first name "Demo" in field 0
  // shows that the form has been filled, so a later setText is not overwritten by that first fill.
  void open() {
    start("/posAccountDetailsScreen");
    ASSERT_TRUE(waitFor([&] { return !screen().loading() && screen().field(0).text() == "Demo"; }));
  }
  // Fields 3, 4 and 5 are the old password, the new one and its confirmation.
  void fill(const std::string& old, const std::string& next, const std::string& confirm) {
    screen().field(3).setText(old);
    screen().field(4).setText(next);
    screen().field(5).setText(confirm);
  }
  // Does not wait for the server's answer. Tests that send a request wait for a notice afterwards.
  void save() {
    click(*byName("saveAccount"));
    settle();
  }
};

TEST_F(AccountTest, TheFormChecksBeforeAnythingIsSent) {
  open();
  struct Row {
    const char* old;
    const char* next;
    const char* confirm;
    int field;
    const char* message;
  };
  // The rows also fix which check wins. With "o", "o", "o" the confirmation matches, yet field 4
  // complains that the password is unchanged; with "o", "n", "" field 5 says "Required" and not
  // that the two differ.
  const Row rows[] = {
      {"", "n", "n", 3, "Required"},
      {"o", "", "", 4, "Required"},
      {"o", "o", "o", 4, "New password cannot be same as old password."},
      {"o", "n", "", 5, "Required"},
      {"o", "n", "m", 5, "New passwords and confirm password are not the same."},
  };
  for (const Row& row : rows) {
    fill(row.old, row.next, row.confirm);
    save();
    EXPECT_EQ(screen().field(row.field).errorText(), row.message)
        << row.old << "/" << row.next << "/" << row.confirm;
  }
  // The passwords are valid this time, so the empty first name is the one thing left to refuse.
  screen().field(0).setText("");
  fill("o", "n", "n");
  save();
  EXPECT_EQ(screen().field(0).errorText(), "Required");
  // Covers all six saves above: the five rows and the one with the empty name.
  EXPECT_TRUE(requestsTo("update-manager").empty());
  shoot("account-errors-light");
}

TEST_F(AccountTest, APickedPictureIsSentAndTheFormRefills) {
  TempDir dir;
  std::string picture = dir.file("me.png");
  // A real 8 by 8 image is written to disk so that the uploaded bytes can be compared with the
  // file's own.
  auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, 8, 8);
  pixbuf->fill(0x3366ccff);
  pixbuf->save(picture, "png");
  fileChooser().answers.push_back(picture);
  open();
  EXPECT_EQ(unnamedIconButtons(root()), std::vector<std::string>{});
  click(*byName("uploadFile"));
  ASSERT_TRUE(waitFor([&] { return screen().picturePath() == picture; }));
  screen().field(0).setText("Anna");
  screen().field(2).setText("anna@example.com");
  fill("demo-pass", "new-pass", "new-pass");
  shoot("account-picked-light");
  save();
  ASSERT_TRUE(waitFor([&] { return !notices().empty(); }));
  EXPECT_EQ(notices(), std::vector<std::string>{"Account Updated Successfully!!"});

  auto requests = requestsTo("update-manager");
  ASSERT_EQ(requests.size(), 1u);
  // rfind with position 0 tests for a prefix. The full value cannot be compared, as the boundary
  // follows the type.
  EXPECT_EQ(requests[0].contentType.rfind("multipart/form-data", 0), 0u);
  std::vector<Part> parts = partsOf(requests[0]);
  std::vector<std::string> names;
  for (const auto& p : parts) names.push_back(p.name);
  // Compares the order as well as the names, and the indexes below rest on it: parts[1] is the
  // first name, parts[5] the new password and parts[7] the picture.
  EXPECT_EQ(names, (std::vector<std::string>{"logged_in_user_id", "pos-user-fname", "pos-user-lname",
                                             "pos-user-email", "pos-user-ppwd", "pos-user-npwd",
                                             "pos-user-cpwd", "pos-user-profile-image"}));
  EXPECT_EQ(parts[0].value, "1");
  EXPECT_EQ(parts[1].value, "Anna");
  EXPECT_EQ(parts[5].value, "new-pass");
  EXPECT_EQ(parts[6].value, "new-pass");
  EXPECT_EQ(parts[7].fileName, "me.png");
  EXPECT_EQ(parts[7].value, readFile(picture));

  auto& s = appStoragePref();
  // The notice alone does not show that the form has been refilled; the emptied old password field
  // does, so the stored data is read after this wait.
  ASSERT_TRUE(waitFor([&] { return !screen().loading() && screen().field(3).text().empty(); }));
  EXPECT_EQ(s.getUserData()->firstName, "Anna");
  EXPECT_EQ(s.getUserData()->email, "anna@example.com");
  std::string url = *s.getProfilePic();
  EXPECT_EQ(url.rfind(store->storeUrl() + "uploads/", 0), 0u) << url;
  EXPECT_EQ(screen().field(0).text(), "Anna");
  // After the save the screen holds the address the store gave the picture and no longer the local
  // path that was picked.
  EXPECT_EQ(screen().picturePath(), url);
  // The new password must not turn up in any console line written during the update.
  for (const auto& line : console.lines()) EXPECT_EQ(line.find("new-pass"), std::string::npos) << line;
}

TEST_F(AccountTest, AStoredPictureAddressIsNeverReadFromDisk) {
  // One web address and one absolute path that can name a real file: that a stored value can be
  // opened on disk must not make it count as a picked picture.
  for (const char* stored : {"http://pics.example/me.png", "/etc/hostname"}) {
    SCOPED_TRACE(stored);
    newRow();
    appStoragePref().setProfilePic(stored);
    open();
    EXPECT_EQ(screen().picturePath(), stored);
    fill("demo-pass", "n2", "n2");
    save();
    ASSERT_TRUE(waitFor([&] { return !notices().empty(); }));
    auto parts = partsOf(requestsTo("update-manager").at(0));
    // Seven parts are the eight of a full update less the picture.
    EXPECT_EQ(parts.size(), 7u);
    for (const auto& p : parts) EXPECT_NE(p.name, "pos-user-profile-image");
  }
}

TEST_F(AccountTest, ACancelledPickerChangesNothing) {
  open();
  click(*byName("uploadFile"));
  // No answer was queued, so the chooser reports a cancel. Waiting until it was asked, and then
  // settling, keeps the check below from passing merely because the picker had not opened yet.
  ASSERT_TRUE(waitFor([&] { return fileChooser().asked.size() == 1; }));
  settle();
  EXPECT_EQ(screen().picturePath(), "");
}

TEST_F(AccountTest, RefusalsAndFailuresShowTheirText) {
  struct Row {
    const char* what;
    // Runs after newRow() and before the screen opens, so a scripted answer or a changed user id
    // is in place when the form loads.
    std::function<void(AccountTest&)> prepare;
    std::string notice;  // empty: starts with "Exception" is not expected; compared exactly unless "*"
    bool requestSent;
  };
  auto scripted = [](int status, Json body) {
    fake_store::ScriptedAnswer a;
    a.status = status;
    a.body = body.dump();
    return a;
  };
  // The first row scripts nothing: the store itself refuses "bad" as the current password. The
  // last row fails before any request, as its user id cannot be sent as a number.
  const Row rows[] = {
      {"wrong old password", [](AccountTest&) {}, "The current password is not correct.", true},
      {"refused without a text",
       [&](AccountTest& t) {
         t.store->scriptNext("update-manager", scripted(200, Json{{"response", false}}));
       },
       "Something went wrong!!", true},
      {"HTTP 500",
       [&](AccountTest& t) { t.store->scriptNext("update-manager", scripted(500, Json::object())); }, "*",
       true},
      {"a user id that is no number", [](AccountTest&) { appStoragePref().setUserId("abc"); }, "*", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    newRow();
    row.prepare(*this);
    open();
    fill("bad", "n3", "n3");
    save();
    ASSERT_TRUE(waitFor([&] { return !notices().empty(); }));
    // Exactly one notice per row, so a failure is not reported twice.
    ASSERT_EQ(notices().size(), 1u);
    if (row.notice != "*") {
      EXPECT_EQ(notices()[0], row.notice);
    }
    EXPECT_FALSE(notices()[0].empty());
    EXPECT_EQ(requestsTo("update-manager").size(), row.requestSent ? 1u : 0u);
    EXPECT_EQ(screen().field(4).text(), "n3");  // what was typed stays
    EXPECT_EQ(appStoragePref().getUserData()->firstName, "Demo");
  }
}

TEST_F(AccountTest, ScreenshotsDark) {
  setDark(true);
  open();
  // The form shows the stored manager in the dark theme as in the light one.
  EXPECT_TRUE(isDark(screen()));
  EXPECT_EQ(screen().field(0).text(), "Demo");
  shoot("account-dark");
}

}  // namespace

namespace {

// Translates the widget's own corner (0, 0) into window coordinates, so that rectangles of widgets
// with different parents can be compared.
Gdk::Rectangle rectIn(Gtk::Widget& widget, Gtk::Widget& window) {
  int x = 0, y = 0;
  widget.translate_coordinates(window, 0, 0, x, y);
  return Gdk::Rectangle(x, y, widget.get_allocated_width(), widget.get_allocated_height());
}

// The comparisons are strict, so edges that merely touch do not overlap: a view from y 0 to 400
// and a button starting at 400 fail 400 < 400 and count as apart.
bool overlaps(const Gdk::Rectangle& a, const Gdk::Rectangle& b) {
  return a.get_x() < b.get_x() + b.get_width() && b.get_x() < a.get_x() + a.get_width() &&
         a.get_y() < b.get_y() + b.get_height() && b.get_y() < a.get_y() + a.get_height();
}

}  // namespace

TEST_F(AccountTest, AtTheSmallestWindowNothingLiesUnderSaveAccount) {
  start("/posAccountDetailsScreen", {}, 500, 500);
  ASSERT_TRUE(waitFor([&] { return !screen().loading() && screen().field(0).text() == "Demo"; }));
  settle();
  Gtk::Widget& win = root();
  Gdk::Rectangle save = rectIn(*byName("saveAccount"), win);
  EXPECT_GT(save.get_height(), 0);
  EXPECT_LE(save.get_y() + save.get_height(), win.get_allocated_height()) << "below the window";
  auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(byName("accountContent"));
  ASSERT_NE(scroller, nullptr);
  Gdk::Rectangle content = rectIn(*scroller, win);
  EXPECT_FALSE(overlaps(content, save)) << "the content's view reaches under the button";
  // Every part of the form can be scrolled into the view, clear of the button.
  std::vector<Gtk::Widget*> parts;
  for (int i = 0; i < 6; ++i) parts.push_back(&screen().field(i));
  parts.push_back(byName("accountPictureBox"));
  auto adjustment = scroller->get_vadjustment();
  for (Gtk::Widget* part : parts) {
    ASSERT_NE(part, nullptr);
    int x = 0, y = 0;
    part->translate_coordinates(*scroller->get_child(), 0, 0, x, y);
    // An adjustment's highest value is upper less page size. With an upper of 900 and a page of
    // 400, a part at y 700 scrolls to 500 and shows lower in the view instead of at its top.
    adjustment->set_value(std::min<double>(y, adjustment->get_upper() - adjustment->get_page_size()));
    // The new scroll position must reach the layout before the part is measured.
    settle();
    Gdk::Rectangle r = rectIn(*part, win);
    EXPECT_GE(r.get_y(), content.get_y()) << part->get_name();
    EXPECT_LE(r.get_y() + r.get_height(), content.get_y() + content.get_height()) << part->get_name();
    EXPECT_FALSE(overlaps(r, save)) << part->get_name();
  }
  shoot("account-500x500");
}
