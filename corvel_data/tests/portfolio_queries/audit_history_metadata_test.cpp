#include "corvel_data/portfolio_queries/audit_history_metadata.h"

#include "corvel_base/json/json.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace corvel::data::testing {
namespace {

constexpr char eventEntity[] = "01890a5d-ac96-774b-bcce-b302099a8101";
constexpr char otherEntity[] = "01890a5d-ac96-774b-bcce-b302099a8102";

struct PolicyCase {
    const char* name;
    const char* action;
    const char* entityType;
    // Single quotes stand for double quotes; "H" for a digest of 64 hex digits.
    const char* metadata;
    // "k=v;k=v" of the minimized metadata, or the refusal code.
    const char* expected;
    const char* actor = "user";
    const char* correlation = eventEntity;
};

QString policyVerdict(const PolicyCase& c) {
    const QString digest(64, u'a');
    QString json = QString::fromLatin1(c.metadata).replace(u'\'', u'"');
    json.replace(QStringLiteral("\"H\""), u'"' + digest + u'"');
    const auto value = base::readJson(json.toUtf8());
    if (!value) {
        return QStringLiteral("test metadata does not read");
    }
    const auto minimized = auditHistoryMetadata(
        AuditHistoryEventFacts{QString::fromLatin1(c.action), QString::fromLatin1(c.actor),
                               QString::fromLatin1(c.correlation),
                               QString::fromLatin1(c.entityType), QString::fromLatin1(eventEntity)},
        *value);
    if (!minimized) {
        return minimized.error().code();
    }
    QStringList entries;
    for (const auto& [key, text] : *minimized) {
        entries.append(key + u'=' + QString(text).replace(digest, QStringLiteral("H")));
    }
    return entries.join(u';');
}

TEST(AuditHistoryMetadataTest, EachFamilyKeepsOnlyWhatItsPolicyAllows) {
    const PolicyCase cases[] = {
        {"a list is no object", "settingsUpdated", "portfolio", "[]", "audit_metadata_shape"},
        {"a text is no object, whatever the family", "lifecyclePreviewed", "lifecycle_dashboard",
         "'x'", "audit_metadata_shape"},
        {"generic text map", "settingsUpdated", "portfolio",
         "{'operation':'save','record_count':'1'}", "operation=save;record_count=1"},
        {"generic number", "settingsUpdated", "portfolio", "{'record_count':1}",
         "audit_metadata_value"},
        {"generic null", "settingsUpdated", "portfolio", "{'operation':null}",
         "audit_metadata_value"},
        {"generic key outside the allow-list", "settingsUpdated", "portfolio",
         "{'display_name':'Loft'}", "audit_metadata_policy"},
        {"generic secret", "settingsUpdated", "portfolio", "{'reason_code':'my_Secret'}",
         "audit_metadata_policy"},
        {"short lifecycle commit", "lifecycleCommitSucceeded", "lifecycle_dateTag",
         "{'fingerprint':'H','operation':'archive','idempotency_hash':'H'}",
         "fingerprint=H;operation=archive;idempotency_hash=H"},
        {"commit without its hash is not the short form", "lifecycleCommitSucceeded",
         "lifecycle_dateTag", "{'fingerprint':'H','operation':'archive'}", "audit_metadata_policy"},
        {"short preview", "lifecyclePreviewed", "lifecycle_property",
         "{'fingerprint':'H','operation':'reassign'}", "fingerprint=H;operation=reassign"},
        {"short form by another actor", "lifecyclePreviewed", "lifecycle_property",
         "{'fingerprint':'H','operation':'archive'}", "audit_metadata_policy", "application"},
        {"hard delete preview with both codes", "lifecyclePreviewed", "lifecycle_expenseCategory",
         "{'blocking_codes':['hard_delete_policy_denied','surviving_references'],'entity_kind':"
         "'expenseCategory','fingerprint':'H','operation':'hardDelete','reference_count':2}",
         "entity_kind=expenseCategory;fingerprint=H;operation=hardDelete;blocking_codes=[\"hard_"
         "delete_policy_denied\",\"surviving_references\"];reference_count=2"},
        {"codes out of order", "lifecyclePreviewed", "lifecycle_expenseCategory",
         "{'blocking_codes':['surviving_references','hard_delete_policy_denied'],'entity_kind':"
         "'expenseCategory','fingerprint':'H','operation':'hardDelete','reference_count':2}",
         "audit_metadata_policy"},
        {"surviving references without references", "lifecyclePreviewed",
         "lifecycle_expenseCategory",
         "{'blocking_codes':['hard_delete_policy_denied','surviving_references'],'entity_kind':"
         "'expenseCategory','fingerprint':'H','operation':'hardDelete','reference_count':0}",
         "audit_metadata_policy"},
        {"date tag restore preview without codes", "lifecyclePreviewed", "lifecycle_dateTag",
         "{'blocking_codes':[],'entity_kind':'dateTag','fingerprint':'H','operation':'restore',"
         "'reference_count':0}",
         "audit_metadata_policy"},
        {"date tag restore preview refused", "lifecyclePreviewed", "lifecycle_dateTag",
         "{'blocking_codes':['restore_not_supported'],'entity_kind':'dateTag','fingerprint':'H',"
         "'operation':'restore','reference_count':0}",
         "entity_kind=dateTag;fingerprint=H;operation=restore;blocking_codes=[\"restore_not_"
         "supported\"];reference_count=0"},
        {"entity kind that does not match the type", "lifecyclePreviewed", "lifecycle_dashboard",
         "{'blocking_codes':[],'entity_kind':'dateTag','fingerprint':'H','operation':'archive',"
         "'reference_count':0}",
         "audit_metadata_policy"},
        {"remap onto another category", "lifecycleCommitSucceeded", "lifecycle_expenseCategory",
         "{'entity_kind':'expenseCategory','fingerprint':'H','idempotency_hash':'H','mutated_"
         "count':3,'operation':'remap','replacement_id':'01890a5d-ac96-774b-bcce-b302099a8102'}",
         "entity_kind=expenseCategory;fingerprint=H;operation=remap;idempotency_hash=H;mutated_"
         "count=3;replacement_id=01890a5d-ac96-774b-bcce-b302099a8102"},
        {"remap onto itself", "lifecycleCommitSucceeded", "lifecycle_expenseCategory",
         "{'entity_kind':'expenseCategory','fingerprint':'H','idempotency_hash':'H','mutated_"
         "count':3,'operation':'remap','replacement_id':'01890a5d-ac96-774b-bcce-b302099a8101'}",
         "audit_metadata_policy"},
        {"remap without a replacement", "lifecycleCommitSucceeded", "lifecycle_expenseCategory",
         "{'entity_kind':'expenseCategory','fingerprint':'H','idempotency_hash':'H','mutated_"
         "count':3,'operation':'remap','replacement_id':null}",
         "audit_metadata_policy"},
        {"archive with a replacement", "lifecycleCommitSucceeded", "lifecycle_dashboard",
         "{'entity_kind':'dashboard','fingerprint':'H','idempotency_hash':'H','mutated_count':1,"
         "'operation':'archive','replacement_id':'01890a5d-ac96-774b-bcce-b302099a8102'}",
         "audit_metadata_policy"},
        {"archive commit", "lifecycleCommitSucceeded", "lifecycle_dashboard",
         "{'entity_kind':'dashboard','fingerprint':'H','idempotency_hash':'H','mutated_count':1,"
         "'operation':'archive','replacement_id':null}",
         "entity_kind=dashboard;fingerprint=H;operation=archive;idempotency_hash=H;mutated_count="
         "1;replacement_id=null"},
        {"group hard delete refused by policy", "lifecycleCommitRejected",
         "lifecycle_propertyGroup",
         "{'entity_kind':'propertyGroup','fingerprint':'H','operation':'hardDelete','reason_"
         "code':'hard_delete_policy_denied'}",
         "audit_metadata_policy"},
        {"group hard delete refused by references", "lifecycleCommitRejected",
         "lifecycle_propertyGroup",
         "{'entity_kind':'propertyGroup','fingerprint':'H','operation':'hardDelete','reason_"
         "code':'surviving_references'}",
         "entity_kind=propertyGroup;fingerprint=H;operation=hardDelete;reason_code=surviving_"
         "references"},
        {"night create of version 2", "rented_night_create", "rented_night_override",
         "{'operation':'create','version':2}", "audit_metadata_policy"},
        {"night replace of version 1", "rented_night_replace", "rented_night_override",
         "{'operation':'replace','version':1}", "audit_metadata_policy"},
        {"confirmation given as text", "rented_night_create", "rented_night_override",
         "{'operation':'create','version':1,'explicitly_confirmed':'true'}",
         "audit_metadata_policy"},
        {"confirmed night create", "rented_night_create", "rented_night_override",
         "{'operation':'create','version':1,'explicitly_confirmed':true}",
         "operation=create;version=1;explicitly_confirmed=true"},
        {"occurrence count as a number", "recurringOccurrenceSkipped", "recurring_occurrence",
         "{'operation':'skip_occurrence','record_count':1}", "audit_metadata_policy"},
        {"occurrence with its status", "recurringOccurrenceSkipped", "recurring_occurrence",
         "{'operation':'skip_occurrence','record_count':'1','status':'skipped'}",
         "operation=skip_occurrence;record_count=1;status=skipped"},
        {"template with a status", "recurringTemplateCreated", "recurring_template",
         "{'operation':'create_template','record_count':'1','status':'confirmed'}",
         "audit_metadata_policy"},
        {"intent operation under another entity type", "settingsUpdated", "portfolio",
         "{'operation':'recurring_reimbursement_intent','schema_version':'1','source_revision':"
         "'7','cost_reimbursement':'true'}",
         "audit_metadata_policy"},
        {"intent revision with a leading zero", "settingsUpdated", "recurring_reimbursement_intent",
         "{'operation':'recurring_reimbursement_intent','schema_version':'1','source_revision':"
         "'007','cost_reimbursement':'true'}",
         "audit_metadata_policy"},
        {"intent revision zero", "settingsUpdated", "recurring_reimbursement_intent",
         "{'operation':'recurring_reimbursement_intent','schema_version':'1','source_revision':"
         "'0','cost_reimbursement':'true'}",
         "audit_metadata_policy"},
        {"intent", "settingsUpdated", "recurring_reimbursement_intent",
         "{'operation':'recurring_reimbursement_intent','schema_version':'1','source_revision':"
         "'7','cost_reimbursement':'false'}",
         "operation=recurring_reimbursement_intent;schema_version=1;source_revision=7;cost_"
         "reimbursement=false"},
        {"intent under another correlation", "settingsUpdated", "recurring_reimbursement_intent",
         "{'operation':'recurring_reimbursement_intent','schema_version':'1','source_revision':"
         "'7','cost_reimbursement':'false'}",
         "audit_metadata_policy", "user", otherEntity},
    };
    for (const PolicyCase& c : cases) {
        EXPECT_EQ(policyVerdict(c), QString::fromLatin1(c.expected)) << c.name;
    }
}

}  // namespace
}  // namespace corvel::data::testing
