#pragma once
// The record store: Quarn() is the engine, openBox() gives a BoxImpl, values are QuarnValue.
//
//   co_await Quarn().initVantle();
//   std::shared_ptr<BoxImpl> box = co_await Quarn().openBox("MyBox");
//   co_await box->put("/cart_box_name", QuarnValue("[]"));
//   std::shared_ptr<const QuarnValue> v = box->get("/cart_box_name");
//
// The byte format is described in quarn/FORMAT.md.

#include "quarn/src/binary/quarn_value.h"
#include "quarn/src/box/box_impl.h"
#include "quarn/src/quarn_impl.h"
#include "quarn/src/util/quarn_error.h"
