#pragma once
// Object lists (id 12) resolved against the open box of the process-wide engine. This system
// has no stored-object type, so a list resolves to the objects of its box that are stored
// objects: none. A key the box still holds therefore fails the resolution with a type error,
// and a list whose keys are all gone resolves to an empty list.

#include <vector>

#include "quarn/src/binary/quarn_value.h"

namespace till {

class BoxImpl;

// The open box that holds the list's objects; QuarnError "To use this list, you have to open
// the box "<name>" first." when it is not open.
BoxImpl& quarnListBox(const QuarnListImpl& list);

// The resolved elements.
std::vector<QuarnValue> quarnListDelegate(const QuarnListImpl& list);

// The keys under which the resolved elements are stored, in list order (what id 12 writes).
std::vector<QuarnKey> resolvedQuarnListKeys(const QuarnListImpl& list);

}  // namespace till
