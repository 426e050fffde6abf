/*
 * Replaces GIO's default resolver with one whose asynchronous name look-ups are answered from a
 * table in memory. Each look-up becomes a GTask that is counted and then completed at once,
 * failed, or parked under its host name until it is released. The wrapper class has no state of
 * its own: it and the resolver's callbacks share one global script, so one instance may live at a
 * time.
 */
#include "support/fake_resolver.h"

#include <memory>

namespace {

struct Script {
  std::map<std::string, till::test::FakeResolver::Answer> answers;
  std::map<std::string, std::vector<GTask*>> held;
  std::map<std::string, int> counts;
  std::vector<std::string> asked;
  int cancelled = 0;
};

// The resolver's callbacks get no pointer to the wrapper, so they reach the script here. It is
// null outside the wrapper's lifetime.
Script* script = nullptr;

struct TillFakeResolver {
  GResolver parent;
};
struct TillFakeResolverClass {
  GResolverClass parent_class;
};

G_DEFINE_TYPE(TillFakeResolver, till_fake_resolver, G_TYPE_RESOLVER)

GList* addressList(const std::vector<std::string>& addresses) {
  GList* list = nullptr;
  // Appending keeps the script's order. The strings must be IP literals, since GIO gives null for
  // anything else.
  for (const auto& a : addresses) list = g_list_append(list, g_inet_address_new_from_string(a.c_str()));
  return list;
}

void returnAddresses(GTask* task, const std::vector<std::string>& addresses) {
  // The task owns the list until lookupFinish() takes it; the destroy function frees it if nobody
  // does, as when the look-up was cancelled. The unref then drops the reference made in
  // lookupAsync().
  g_task_return_pointer(task, addressList(addresses),
                        reinterpret_cast<GDestroyNotify>(g_resolver_free_addresses));
  g_object_unref(task);
}

void lookupAsync(GResolver* resolver, const gchar* host, GCancellable* cancellable, GAsyncReadyCallback cb,
                 gpointer data) {
  GTask* task = g_task_new(resolver, cancellable, cb, data);
  std::string name = host;
  script->counts[name]++;
  script->asked.push_back(name);
  auto it = script->answers.find(name);
  if (it == script->answers.end() || it->second.kind == till::test::FakeResolver::Kind::Error) {
    g_task_return_new_error(task, G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, "no such host: %s", host);
    g_object_unref(task);
    return;
  }
  if (it->second.kind == till::test::FakeResolver::Kind::Hold) {
    if (cancellable) {
      // Cancelling only raises the count: the task stays parked until release() or the destructor
      // completes it.
      g_cancellable_connect(cancellable, G_CALLBACK(+[](GCancellable*, gpointer) { script->cancelled++; }),
                            nullptr, nullptr);
    }
    script->held[name].push_back(task);
    return;
  }
  returnAddresses(task, it->second.addresses);
}

GList* lookupFinish(GResolver*, GAsyncResult* result, GError** error) {
  return static_cast<GList*>(g_task_propagate_pointer(G_TASK(result), error));
}

void till_fake_resolver_class_init(TillFakeResolverClass* klass) {
  auto* resolver = G_RESOLVER_CLASS(klass);
  resolver->lookup_by_name_async = lookupAsync;
  resolver->lookup_by_name_finish = lookupFinish;
}

void till_fake_resolver_init(TillFakeResolver*) {}

GResolver* previous = nullptr;

}  // namespace

namespace till::test {

FakeResolver::FakeResolver() {
  script = new Script;
  // This returns a reference of our own, kept until the destructor has made that resolver the
  // default again.
  previous = g_resolver_get_default();
  GResolver* fake = G_RESOLVER(g_object_new(till_fake_resolver_get_type(), nullptr));
  g_resolver_set_default(fake);
  g_object_unref(fake);
}

FakeResolver::~FakeResolver() {
  // Parked tasks are completed with no addresses, then the main context is drained, so their
  // callbacks run while the script still exists.
  for (auto& [host, tasks] : script->held) {
    for (GTask* t : tasks) returnAddresses(t, {});
  }
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  g_resolver_set_default(previous);
  g_object_unref(previous);
  delete script;
  script = nullptr;
}

void FakeResolver::reset() {
  // The count of cancelled look-ups is kept, unlike the counts per host.
  script->answers.clear();
  script->counts.clear();
  script->asked.clear();
}

void FakeResolver::answer(const std::string& host, std::vector<std::string> addresses) {
  script->answers[host] = {Kind::Addresses, std::move(addresses)};
}
void FakeResolver::fail(const std::string& host) { script->answers[host] = {Kind::Error, {}}; }
void FakeResolver::hold(const std::string& host) { script->answers[host] = {Kind::Hold, {}}; }

void FakeResolver::release(const std::string& host, std::vector<std::string> addresses) {
  // The tasks leave the map before any completes, so a callback that looks the same host up again
  // is parked in a new list. A host with nothing parked is left without an entry.
  auto tasks = std::move(script->held[host]);
  script->held.erase(host);
  for (GTask* t : tasks) returnAddresses(t, addresses);
}

int FakeResolver::lookups(const std::string& host) const {
  auto it = script->counts.find(host);
  return it == script->counts.end() ? 0 : it->second;
}
int FakeResolver::cancelled() const { return script->cancelled; }
const std::vector<std::string>& FakeResolver::asked() const { return script->asked; }

}  // namespace till::test
