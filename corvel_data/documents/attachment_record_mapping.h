#pragma once

#include "corvel_data/tables/sql_value.h"
#include "corvel_domain/attachments/attachment_records.h"

namespace corvel::data::attachment_mapping {

// One row of each attachment table (every column under its SQL name, as SELECT * gives it) as
// its record. A value that does not convert (an id that is not a canonical record id, an
// instant that does not parse, a name outside its enumeration, a missing or mistyped column) or
// a record the domain refuses is raised as an internal persistence error: the operation that
// read the row fails as a whole and no partial record is returned.
domain::AttachmentMetadataRecord attachmentFromRow(const ResultRow& row);
domain::AttachmentRevisionRecord revisionFromRow(const ResultRow& row);
domain::AttachmentOwnerLinkRecord ownerLinkFromRow(const ResultRow& row);
domain::AttachmentRetentionHoldRecord holdFromRow(const ResultRow& row);

}  // namespace corvel::data::attachment_mapping
