#pragma once
// The printing plug-in: prints the pages of a PDF document through GTK's print operation.

#include <gtk/gtk.h>

#include "platform/plugins/plugin_registry.h"

void printing_plugin_register_with_registrar(till::PluginRegistrar* registrar);

// Runs one print operation over the PDF with the given action: the print dialog for the
// plug-in, or an export to export_filename. The dialog's "Print to File" writes into
// output_folder (null or "": the toolkit's choice). The callback runs once.
void printing_plugin_run(GtkWindow* parent, std::string pdf_bytes, const std::string& job_name,
                         GtkPrintOperationAction action, const char* export_filename,
                         const char* output_folder, till::PrintingPlugin::Done done);
