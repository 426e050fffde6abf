/*
 * Prints a PDF by letting Poppler draw its pages into a GTK print operation. printing_plugin_run
 * parses the bytes, attaches a PrintJob to a new operation and starts it; GTK then asks for the
 * page count and for the pages through signals. The end is reported either by the "done" signal or
 * by the result of the run call, and both lead to PrintJob::finish, which reports the outcome
 * once.
 */
#include "plugins/printing_plugin.h"

#include <poppler.h>

#include <algorithm>

#include "plugins/plugin_support.h"

namespace {

// State shared by the signal handlers of one operation. It owns the document reference and is
// deleted with the operation it is attached to.
struct PrintJob {
  PopplerDocument* document = nullptr;
  till::PrintingPlugin::Done done;
  bool finished = false;

  ~PrintJob() {
    if (document) g_object_unref(document);
  }

  void finish(GtkPrintOperation* operation, GtkPrintOperationResult result) {
    // Both the "done" handler and printing_plugin_run may come here for the same job. Without this
    // check the callback would run twice and the operation would be released twice.
    if (finished) return;
    finished = true;
    till::PrintOutcome outcome;
    switch (result) {
      case GTK_PRINT_OPERATION_RESULT_APPLY:
        outcome.kind = till::PrintOutcome::Kind::Printed;
        break;
      case GTK_PRINT_OPERATION_RESULT_CANCEL:
        outcome.kind = till::PrintOutcome::Kind::Cancelled;
        break;
      default: {
        outcome.kind = till::PrintOutcome::Kind::Failed;
        GError* error = nullptr;
        // Leaves error null if GTK recorded none, hence the fallback text below.
        gtk_print_operation_get_error(operation, &error);
        outcome.message = error ? error->message : "Printing failed";
        g_clear_error(&error);
      }
    }
    till_plugins::guarded("Printing", [&] { done(std::move(outcome)); });
    // Our reference goes on a later turn: the operation may still be emitting "done".
    g_idle_add(
        [](gpointer op) -> gboolean {
          // Drops the reference from gtk_print_operation_new. When it is the last one, the
          // attached job and its document go too, so nothing may use the job after this.
          g_object_unref(op);
          return G_SOURCE_REMOVE;
        },
        operation);
  }
};

void on_begin_print(GtkPrintOperation* operation, GtkPrintContext*, gpointer data) {
  auto* job = static_cast<PrintJob*>(data);
  // GTK needs the page count before it can ask for pages; on_draw_page then receives indexes from
  // 0 to count - 1, which is also how Poppler numbers them.
  gtk_print_operation_set_n_pages(operation, poppler_document_get_n_pages(job->document));
}

// Each PDF page is scaled to fit the printable area, keeping its proportions.
void on_draw_page(GtkPrintOperation*, GtkPrintContext* context, int page_number, gpointer data) {
  auto* job = static_cast<PrintJob*>(data);
  PopplerPage* page = poppler_document_get_page(job->document, page_number);
  // A page Poppler cannot supply is left blank and the job carries on.
  if (page == nullptr) return;
  double width = 0, height = 0;
  poppler_page_get_size(page, &width, &height);
  cairo_t* cr = gtk_print_context_get_cairo_context(context);
  // The smaller ratio wins so that neither side overflows: a 600x800 page in a 300x500 area gives
  // min(0.5, 0.625) = 0.5 and prints at 300x400, starting from the area's top left corner.
  double scale =
      std::min(gtk_print_context_get_width(context) / width, gtk_print_context_get_height(context) / height);
  // Save and restore keep the scale from leaking into later drawing on the same context.
  cairo_save(cr);
  cairo_scale(cr, scale, scale);
  poppler_page_render_for_printing(page, cr);
  cairo_restore(cr);
  g_object_unref(page);
}

void on_done(GtkPrintOperation* operation, GtkPrintOperationResult result, gpointer data) {
  static_cast<PrintJob*>(data)->finish(operation, result);
}

class PdfPrintingPlugin final : public till::PrintingPlugin {
 public:
  explicit PdfPrintingPlugin(GtkWidget* view) : view_(view) {}

  void printPdf(std::string pdfBytes, const std::string& jobName, const std::string& outputFolder,
                Done done) override {
    printing_plugin_run(till_plugins::window_of(view_), std::move(pdfBytes), jobName,
                        GTK_PRINT_OPERATION_ACTION_PRINT_DIALOG, nullptr, outputFolder.c_str(),
                        std::move(done));
  }

 private:
  GtkWidget* view_;
};

}  // namespace

void printing_plugin_run(GtkWindow* parent, std::string pdf_bytes, const std::string& job_name,
                         GtkPrintOperationAction action, const char* export_filename,
                         const char* output_folder, till::PrintingPlugin::Done done) {
  // Copies the data, because printing may continue after this function has returned and pdf_bytes
  // is gone. The document holds its own reference to the bytes.
  GBytes* bytes = g_bytes_new(pdf_bytes.data(), pdf_bytes.size());
  GError* error = nullptr;
  PopplerDocument* document = poppler_document_new_from_bytes(bytes, nullptr, &error);
  g_bytes_unref(bytes);
  // No operation exists yet on this path, so the callback is called directly, before the function
  // returns.
  if (document == nullptr) {
    till::PrintOutcome outcome{till::PrintOutcome::Kind::Failed,
                               error ? error->message : "Not a PDF document"};
    g_clear_error(&error);
    till_plugins::guarded("Printing", [&] { done(std::move(outcome)); });
    return;
  }

  // The job takes over the document reference; its destructor releases it.
  auto* job = new PrintJob{document, std::move(done)};
  GtkPrintOperation* operation = gtk_print_operation_new();
  // The job lives as long as the operation.
  g_object_set_data_full(G_OBJECT(operation), "till-print-job", job,
                         [](gpointer data) { delete static_cast<PrintJob*>(data); });
  gtk_print_operation_set_job_name(operation, job_name.c_str());
  // Lets the run call return while the job is still in progress, where the platform supports that.
  gtk_print_operation_set_allow_async(operation, TRUE);
  if (export_filename != nullptr) gtk_print_operation_set_export_filename(operation, export_filename);
  if (output_folder != nullptr && *output_folder != '\0') {
    // Without it GTK writes "Print to File" into the working folder when the desktop names
    // no documents folder. A plain path: GTK 3 takes no URI here.
    GtkPrintSettings* settings = gtk_print_settings_new();
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_DIR, output_folder);
    gtk_print_operation_set_print_settings(operation, settings);
    g_object_unref(settings);
  }
  // Connected before the run call, since GTK may emit these signals before that call returns.
  g_signal_connect(operation, "begin-print", G_CALLBACK(on_begin_print), job);
  g_signal_connect(operation, "draw-page", G_CALLBACK(on_draw_page), job);
  g_signal_connect(operation, "done", G_CALLBACK(on_done), job);

  // A result other than "in progress" is final and is passed to finish here; otherwise the "done"
  // handler reports it later.
  GtkPrintOperationResult result = gtk_print_operation_run(operation, action, parent, nullptr);
  // Our reference is released when the job finishes.
  if (result != GTK_PRINT_OPERATION_RESULT_IN_PROGRESS) job->finish(operation, result);
}

void printing_plugin_register_with_registrar(till::PluginRegistrar* registrar) {
  registrar->registerPlugin(std::make_shared<PdfPrintingPlugin>(registrar->view()));
}
