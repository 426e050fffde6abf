/*
 * Builds the account form and keeps it in step with the controller's states. Clicks become events
 * for the controller, and its answers come back through onState, which fills the fields, turns the
 * loader on and off or redraws the picture. The picture path is shared by the stored address and a
 * fresh pick, so showPicture decides on each redraw how it may be loaded. After a successful
 * update the stored user is fetched again, which refills the form and empties the passwords.
 */
#include "screens/pos_account_information/views/pos_account_info_screen.h"

#include "app_widgets/app_widgets.h"
#include "helper/app_buttons.h"
#include "helper/theme_style.h"
#include "platform/async/loop.h"
#include "platform/async/safe_call.h"
#include "platform/ui/destroy_widget.h"
#include "platform/ui/route_page.h"

namespace till {
namespace {

// Positions in fields_, whose size of 6 has to match. The public field(index) takes the same
// numbers, so 3 is the old password.
enum Field { kFirst, kLast, kEmail, kOld, kNew, kConfirm };

constexpr const char* kAccountCss =
    R"css(.account-picture-box { background-color: @picture_box_light; border-radius: 16px; box-shadow: 0 2px 6px rgba(0,0,0,0.12); padding: 12px; }
.dark .account-picture-box { background-color: @dark_container; }
.account-heading { font-size: 16px; font-weight: 600; }
.account-upload { background-image: none; background-color: @primary; color: @on_primary; border: none; border-radius: 8px; }
.account-upload label, .account-upload image { color: @on_primary; }
)css";

}  // namespace

PosAccountInfoScreen::PosAccountInfoScreen(RouteContext& context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), bloc_(context.read<PosAccountInfoBloc>()) {
  set_name("posAccountInfoScreen");
  addClass(*this, "till-page");
  addScreenCss("account", kAccountCss);
  pack_start(*commonAppBar("Account Information", *this), false, false);

  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
  column->set_margin_start(20);
  column->set_margin_end(20);
  column->set_margin_top(12);
  column->set_margin_bottom(20);
  fields_[kFirst] = addField(*column, "First Name", false);
  fields_[kLast] = addField(*column, "Last Name", false);
  fields_[kEmail] = addField(*column, "Email", false);
  fields_[kOld] = addField(*column, "Old Password", true);
  fields_[kNew] = addField(*column, "New Password", true);
  fields_[kConfirm] = addField(*column, "Confirm Password", true);

  // buildProfileImageSection
  auto* heading = Gtk::make_managed<Gtk::Label>("Change Profile Image");
  heading->set_xalign(0);
  addClass(*heading, "account-heading");
  column->pack_start(*heading, false, false, 4);
  auto* pictureBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  pictureBox->set_name("accountPictureBox");
  addClass(*pictureBox, "account-picture-box");
  // The slot stays in place for the screen's whole life, and showPicture only swaps the child
  // inside it.
  pictureSlot_ = Gtk::make_managed<Gtk::Box>();
  pictureSlot_->set_name("accountPicture");
  pictureBox->pack_start(*pictureSlot_, false, false);
  auto* upload = Gtk::make_managed<Gtk::Button>();
  upload->set_name("uploadFile");
  addClass(*upload, "account-upload");
  auto* uploadContent = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  auto* uploadIcon = Gtk::make_managed<Gtk::Image>();
  uploadIcon->set_from_icon_name("document-send-symbolic", Gtk::ICON_SIZE_BUTTON);
  uploadContent->pack_start(*uploadIcon, false, false);
  uploadContent->pack_start(*Gtk::make_managed<Gtk::Label>("Upload File"), false, false);
  upload->add(*uploadContent);
  upload->set_valign(Gtk::ALIGN_CENTER);
  upload->signal_clicked().connect(
      [this] { safeCall("Upload file", [this] { bloc_.add(PosAccountInfoPickImageEvent{}); }); });
  pictureBox->pack_end(*upload, false, false);
  column->pack_start(*pictureBox, false, false);

  // The form scrolls in its own view; the button stays below it, never over it.
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_name("accountContent");
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_min_content_height(0);
  // With the natural height not passed on, a long form scrolls in a small window and does not push
  // the save row out of it.
  scroller->set_propagate_natural_height(false);
  scroller->add(*column);
  pack_start(*scroller, true, true);

  auto* saveRow = BottomPairButtons(
      std::string("Save Account"), std::nullopt, [this] { save(); }, nullptr, 0);
  saveRow->set_name("saveAccount");
  saveRow->set_margin_start(20);
  saveRow->set_margin_end(20);
  saveRow->set_margin_top(8);
  saveRow->set_margin_bottom(16);
  pack_start(*saveRow, false, false);
  // The path is still empty here, so the general user icon is drawn until the stored user arrives.
  showPicture();
  show_all_children();

  // Subscribed before the fetch is added, so none of its states is missed, and after the widgets
  // are built, since onState writes to the fields and the picture slot.
  states_ = bloc_.listen([this](const PosAccountInfoStates& state) { onState(state); });
  bloc_.add(FetchPosAccountInfoEvent{});
}

// Adds a title and its entry to the column, and the entry to form_, which save() validates. The
// label also selects the validation rule and forms the widget's name, so changing "New Password"
// or "Confirm Password" here or in the constructor alone would leave that field with the plain
// required check.
AppTextField* PosAccountInfoScreen::addField(Gtk::Box& column, const std::string& label, bool password) {
  auto* title = Gtk::make_managed<Gtk::Label>(label);
  title->set_xalign(0);
  addClass(*title, "app-field-label");
  column.pack_start(*title, false, false);
  AppTextFieldOptions options;
  options.hintText = label;
  options.isRequired = true;
  options.borderRequired = false;
  options.fillColor = AppColors::lightContainerColor;
  if (label == "New Password") {
    // The old password is read when the check runs, not when the field is built, so it is compared
    // as it stands at that moment. With "abc" in both fields the new password is refused.
    options.validation = [this](const std::string& text) -> std::optional<std::string> {
      if (text.empty()) return std::string("Required");
      if (text == fields_[kOld]->text()) return std::string("New password cannot be same as old password.");
      return std::nullopt;
    };
  } else if (label == "Confirm Password") {
    // Compares with the new password's text at the time of the check, so editing either field
    // later is caught by the next validation.
    options.validation = [this](const std::string& text) -> std::optional<std::string> {
      if (text.empty()) return std::string("Required");
      if (text != fields_[kNew]->text())
        return std::string("New passwords and confirm password are not the same.");
      return std::nullopt;
    };
  } else {
    options.validation = [](const std::string& text) -> std::optional<std::string> {
      if (text.empty()) return std::string("Required");
      return std::nullopt;
    };
  }
  auto* field = Gtk::make_managed<AppTextField>(password, options);
  field->set_name("account " + label);
  form_.add(*field);
  column.pack_start(*field, false, false);
  return field;
}

// Does nothing while the loader is on, so a second click cannot send the same update twice. A
// field that fails its check also stops the save before any event is added.
void PosAccountInfoScreen::save() {
  if (loader_.on()) return;
  if (!form_.validate()) return;
  bloc_.add(PosAccountInfoUpdateEvent{fields_[kFirst]->text(), fields_[kLast]->text(),
                                      fields_[kEmail]->text(), fields_[kOld]->text(), fields_[kNew]->text(),
                                      picturePath_});
}

// Loading turns the loader on, and user data, an error or a finished update turns it off. A picked
// picture leaves the loader and the fields alone, so text typed before the pick is kept. The
// initial state needs no action.
void PosAccountInfoScreen::onState(const PosAccountInfoStates& state) {
  if (std::holds_alternative<PosAccountInfoLoadingState>(state)) {
    loader_.set(true);
  } else if (auto* data = std::get_if<PosAccountInfoUserDataState>(&state)) {
    loader_.set(false);
    user_ = data->user;
    setUpAccountData(data->user);
  } else if (auto* error = std::get_if<PosAccountInfoErrorState>(&state)) {
    loader_.set(false);
    showErrorAfterFrame(error->message);
  } else if (std::holds_alternative<PosAccountInfoUserUpdateState>(state)) {
    loader_.set(false);
    spawn(updatedAfterFrame());
  } else if (auto* picked = std::get_if<PosAccountSelectImage>(&state)) {
    picturePath_ = picked->path;
    showPicture();
  }
}

// Overwrites whatever was typed with the stored values, an absent one becoming an empty text. The
// three password fields are emptied too, so they have to be entered again for the next update.
void PosAccountInfoScreen::setUpAccountData(const LoginPageModel& user) {
  fields_[kFirst]->setText(user.firstName.value_or(""));
  fields_[kLast]->setText(user.lastName.value_or(""));
  fields_[kEmail]->setText(user.email.value_or(""));
  picturePath_ = user.accountProfile.value_or("");
  for (int i : {kOld, kNew, kConfirm}) fields_[i]->setText("");
  showPicture();
}

// Redraws the slot from picturePath_. A web address goes to ImageView, a file picked in this
// screen is read from disk, another non-empty path gets the placeholder, and an empty path gets
// the user icon.
void PosAccountInfoScreen::showPicture() {
  destroyChildren(*pictureSlot_);
  Gtk::Widget* picture = nullptr;
  // Searching backwards from position 0 can match only at the start, so this is a prefix test:
  // "https" passes, while "/tmp/http.png" does not.
  bool network = picturePath_.rfind("http", 0) == 0;
  // The path must equal the controller's current pick. A stored path that is no web address fails
  // this and ends at the placeholder.
  bool picked = bloc_.pickedPicture() && *bloc_.pickedPicture() == picturePath_;
  if (!picturePath_.empty() && network) {
    picture = ImageView(*this, picturePath_, 60, 60, PictureFit::Cover, 12);
  } else if (!picturePath_.empty() && picked) {
    // Only a file picked here is read from disk.
    try {
      // The ratio is kept within 60 by 60, so a picture of 120 by 90 becomes 60 by 45. A file that
      // cannot be decoded throws, leaves picture null and so falls through to the placeholder.
      auto pixbuf = Gdk::Pixbuf::create_from_file(picturePath_, 60, 60, true);
      picture = Gtk::make_managed<Gtk::Image>(pixbuf);
    } catch (const Glib::Error&) {
    }
  }
  if (!picture && !picturePath_.empty()) {
    picture =
        ImageView(*this, std::string("assets/images/placeholder_icon.png"), 60, 60, PictureFit::Cover, 12);
  }
  // An empty path took none of the branches above.
  if (!picture)
    picture = ImageView(*this, std::string("assets/images/user-circle.png"), 40, 40, PictureFit::Contain, 0);
  picture->set_name("accountPictureView");
  pictureSlot_->pack_start(*picture, false, false);
  picture->show_all();
}

Task<> PosAccountInfoScreen::updatedAfterFrame() {
  co_await afterFrame();
  AlertMessage::showSuccess("Account Updated Successfully!!");
  // Reads back what the update stored, so the form shows the saved record and picture address.
  bloc_.add(FetchPosAccountInfoEvent{});
}

RoutePage posAccountDetailsRoutePage(const RouteSettings&) {
  // The controller is made by a factory and owns its repository, so both end together.
  return pageWithController<PosAccountInfoScreen, PosAccountInfoBloc>(
      [] { return std::make_shared<PosAccountInfoBloc>(std::make_unique<PosAccountInfoRepoMain>()); });
}

}  // namespace till
