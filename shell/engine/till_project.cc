/*
 * Keeps private copies of three paths and an argument vector in a GObject and lends them out
 * through its getters. The default constructor works out the paths from the running program's
 * folder, then passes them to the explicit constructor, which fills the object. The paths are set
 * only there, while the arguments can be replaced later.
 */
#include "engine/till_project.h"

struct _TillProject {
  GObject parent_instance;
  char* assets_path;
  char* icu_data_path;
  char* library_path;
  char** entrypoint_arguments;
};

G_DEFINE_TYPE(TillProject, till_project, G_TYPE_OBJECT)

namespace {

// The folder of the running program, so a bundle works from any working directory.
char* program_directory() {
  // A program at /opt/till/shell gives /opt/till; if the link can't be read, the working directory
  // stands in.
  g_autofree char* exe = g_file_read_link("/proc/self/exe", nullptr);
  if (exe == nullptr) return g_get_current_dir();
  return g_path_get_dirname(exe);
}

}  // namespace

static void till_project_finalize(GObject* object) {
  TillProject* self = TILL_PROJECT(object);
  g_free(self->assets_path);
  g_free(self->icu_data_path);
  g_free(self->library_path);
  g_strfreev(self->entrypoint_arguments);
  G_OBJECT_CLASS(till_project_parent_class)->finalize(object);
}

static void till_project_class_init(TillProjectClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = till_project_finalize;
}

// One zeroed slot is an empty NULL-terminated vector, so a caller can loop over the arguments
// without a NULL check.
static void till_project_init(TillProject* self) { self->entrypoint_arguments = g_new0(char*, 1); }

TillProject* till_project_new(void) {
  // These four strings are freed on return, which is fine because the constructor called below
  // duplicates each path.
  g_autofree char* dir = program_directory();
  g_autofree char* assets = g_build_filename(dir, "data", "vantle_assets", nullptr);
  g_autofree char* icu = g_build_filename(dir, "data", "icudtl.dat", nullptr);
  g_autofree char* library = g_build_filename(dir, "lib", "libtillcore.so", nullptr);
  return till_project_new_with_paths(assets, icu, library);
}

TillProject* till_project_new_with_paths(const char* assets_path, const char* icu_data_path,
                                         const char* library_path) {
  auto* self = TILL_PROJECT(g_object_new(till_project_get_type(), nullptr));
  self->assets_path = g_strdup(assets_path);
  self->icu_data_path = g_strdup(icu_data_path);
  self->library_path = g_strdup(library_path);
  return self;
}

void till_project_set_entrypoint_arguments(TillProject* self, char** arguments) {
  g_return_if_fail(TILL_IS_PROJECT(self));
  // A vector obtained earlier from the getter dies here, so callers must not keep it across a set.
  g_strfreev(self->entrypoint_arguments);
  self->entrypoint_arguments = arguments ? g_strdupv(arguments) : g_new0(char*, 1);
}

char** till_project_get_entrypoint_arguments(TillProject* self) { return self->entrypoint_arguments; }
const char* till_project_get_assets_path(TillProject* self) { return self->assets_path; }
const char* till_project_get_icu_data_path(TillProject* self) { return self->icu_data_path; }
const char* till_project_get_library_path(TillProject* self) { return self->library_path; }
