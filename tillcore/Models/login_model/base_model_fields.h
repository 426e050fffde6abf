#pragma once
// The envelope's field list, shared by the records that extend `BaseModel` (Models sources
// only: it brings in the JSON library).

#include "Models/json_record.h"
#include "Models/login_model/login_model.h"

namespace till::record {

inline const auto& baseModelFields() {
  static const auto fields = std::tuple{
      field("message", &BaseModel::message),      field("success", &BaseModel::success),
      field("authkey", &BaseModel::authkey),      field("status", &BaseModel::status),
      field("session_id", &BaseModel::sessionId),
  };
  return fields;
}

}  // namespace till::record
