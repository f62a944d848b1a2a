// Cube refuter (being built): every entry point fails for now.
#include "VornTheoremProver.h"

#include "VornFail.h"

namespace VornTheoremProver {

Counterexample last_counterexample;

Proof query(Predicate, const LiteralOrder&, const QueryOptions&) {
  throw VornFail::failure("VornTheoremProver.query: not built yet");
}

Counterexample counterexample() { return last_counterexample; }

NegLeqElim elim_neg_leq(const std::vector<Predicate>&, int32_t, const std::function<int32_t(Predicate)>&) {
  throw VornFail::failure("VornTheoremProver.elim_neg_leq: not built yet");
}

Proof refute(const std::vector<Predicate>&, const RefuteOrder&, const QueryOptions&) {
  throw VornFail::failure("VornTheoremProver.refute: not built yet");
}

std::vector<Expression> find_arith(const std::vector<Predicate>&) {
  throw VornFail::failure("VornTheoremProver.find_arith: not built yet");
}

}  // namespace VornTheoremProver
