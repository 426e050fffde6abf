#pragma once
// The engine's project: where the view finds the application's assets, ICU data and the
// application library, and the arguments its entry point receives.

#include <glib-object.h>

G_BEGIN_DECLS

G_DECLARE_FINAL_TYPE(TillProject, till_project, TILL, PROJECT, GObject)

// The default locations, beside the running program: data/vantle_assets, data/icudtl.dat
// and lib/libtillcore.so.
TillProject* till_project_new(void);
// Explicit locations (a test that is not inside a bundle).
TillProject* till_project_new_with_paths(const char* assets_path, const char* icu_data_path,
                                         const char* library_path);

// Copies the NULL-terminated vector; NULL means no arguments.
void till_project_set_entrypoint_arguments(TillProject* self, char** arguments);
// Owned by the project; never NULL (an empty vector when none were set).
char** till_project_get_entrypoint_arguments(TillProject* self);

const char* till_project_get_assets_path(TillProject* self);
const char* till_project_get_icu_data_path(TillProject* self);
const char* till_project_get_library_path(TillProject* self);

G_END_DECLS
