/*
 * Ties the members of a Mac check, its steps, failing tests and report to the JSON keys they are
 * stored under. Each type has one table of fields, and the macro lines at the end turn the tables
 * into the JSON functions that the header declares.
 */
#include "core/records/maccheck.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

using F = MacCheck::FailingTest;
using S = MacCheck::Step;
using R = MacCheck::Report;
using M = MacCheck;

// The strings are the data format, the member pointers are only code. A member can be renamed
// freely, but a changed key no longer matches records written before.
const auto failingTestFields = recordFields<F>(field("test", &F::test), field("message", &F::message));

const auto stepFields = recordFields<S>(
    field("name", &S::name), field("passed", &S::passed), field("seconds", &S::seconds), field("failing", &S::failing),
    field("retried", &S::retried), field("runtime", &S::runtime), field("buildErrors", &S::buildErrors));

const auto reportFields = recordFields<R>(field("passed", &R::passed), field("steps", &R::steps),
                                          field("failures", &R::failures), field("log", &R::log),
                                          field("problem", &R::problem));

// A member added to the struct needs an entry here too, or its value isn't carried through JSON.
const auto checkFields =
    recordFields<M>(field("id", &M::id), field("job", &M::job), field("repo", &M::repo), field("pr", &M::pr),
                    field("branch", &M::branch), field("base", &M::base), field("head", &M::head),
                    field("round", &M::round), field("state", &M::state), field("created", &M::created),
                    field("started", &M::started), field("finished", &M::finished), field("mac", &M::mac),
                    field("steps", &M::steps), field("failures", &M::failures), field("checkRun", &M::checkRun),
                    field("comment", &M::comment), field("postError", &M::postError), field("problem", &M::problem),
                    field("handedOff", &M::handedOff), field("tries", &M::tries), field("transient", &M::transient),
                    field("kind", &M::kind), field("finalCheck", &M::finalCheck), field("agentAsked", &M::agentAsked));

} // namespace

// These stand outside the unnamed namespace because the header declares the functions in talvo
// itself.
TALVO_JSON_FROM_FIELDS(MacCheck::FailingTest, failingTestFields)
TALVO_JSON_FROM_FIELDS(MacCheck::Step, stepFields)
TALVO_JSON_FROM_FIELDS(MacCheck::Report, reportFields)
TALVO_JSON_FROM_FIELDS(MacCheck, checkFields)

} // namespace talvo
