"""Shared by the generator checks: a generator must take in the real data and refuse each spoilt
copy of it with the message that names the fault."""

import copy


def refusal_failures(data, cases, run, error_type):
    """`data` is a tuple of the generator's inputs, `run(*data)` the generator (raising `error_type`
    on bad data), each case `(name, spoil, expected)` with `spoil(*data)` changing a copy in place and
    `expected` a part of the message. Returns one line per case taken in or refused with another
    message; the real data must be taken in (its error propagates)."""
    run(*copy.deepcopy(data))
    failures = []
    for name, spoil, expected in cases:
        spoilt = copy.deepcopy(data)
        spoil(*spoilt)
        try:
            run(*spoilt)
            failures.append(f"{name}: taken in")
        except error_type as error:
            if expected not in str(error):
                failures.append(f"{name}: '{error}' does not say '{expected}'")
    return failures
