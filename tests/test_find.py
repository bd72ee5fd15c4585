"""build and find: the codes whose terms one leftmost-longest, non-overlapping pass meets."""

import pytest
from hypothesis import given, settings, strategies as st

from tovra_runtime import MetadataCore

try:
    from ahocorasick_rs import AhoCorasick, MatchKind
except ImportError:  # the second oracle is optional
    AhoCorasick = None


def built(records):
    core = MetadataCore()
    for code, name, pinyin in records:
        core.add_record(code, name, pinyin, {})
    assert core.build() is None
    return core


CASES = [
    ("record_terms", [("K7", "甲乙丙丁", "jybd|jiayibingding")], "看甲乙丙丁和jybd", ["K7"]),
    ("full_pinyin_alias", [("K7", "甲乙丙丁", "jybd|jiayibingding")], "jiayibingding", ["K7"]),
    ("empty_alias_pieces_dropped", [("C1", "N1", "a||b ")], "a b", ["C1"]),
    ("pinyin_separator_is_no_term", [("C1", "N1", "a||b ")], "|| ", []),
    ("name_is_not_split", [("C2", "A|B", "")], "A B", []),
    ("name_with_bar_is_one_term", [("C2", "A|B", "")], "xA|By", ["C2"]),
    ("code_term_trimmed_code_kept", [(" X1 ", "n", "")], "X1", [" X1 "]),
    ("empty_code_found_by_name", [("", "N", "")], "N", [""]),
    ("case_sensitive", [("C3", "ABC", "")], "abc", []),
    ("overlap_keeps_first", [("R1", "abc", ""), ("R2", "bcd", "")], "abcd", ["R1"]),
    ("earlier_start_beats_length", [("R1", "abcd", ""), ("R2", "bcdef", "")], "abcdef", ["R1"]),
    ("longest_at_one_start", [("R1", "ab", ""), ("R2", "abc", "")], "abcx", ["R2"]),
    ("longer_that_fails_falls_back", [("R1", "ab", ""), ("R2", "abcd", "")], "abce", ["R1"]),
    ("containment", [("R1", "甲乙丙丁", ""), ("R2", "乙丙", "")], "甲乙丙丁", ["R1"]),
    ("equal_texts_first_added", [("K7", "甲", ""), ("B9", "K7", "")], "K7", ["K7"]),
    ("equal_texts_other_order", [("B9", "K7", ""), ("K7", "甲", "")], "K7", ["B9"]),
    ("no_word_boundaries", [("R1", "浦发", "SH")], "SHANGHAI", ["R1"]),
    ("sorted_by_bytes_once", [("b", "n1", ""), ("B", "n2", ""), ("a1", "n3", ""), ("a", "n4", "")],
     "b B a1 a b", ["B", "a", "a1", "b"]),
    ("sorted_by_utf8_bytes", [("é", "x", ""), ("z", "y", ""), ("甲", "w", "")], "wyx", ["z", "é", "甲"]),
    ("empty_text", [("K7", "甲", "")], "", []),
]


@pytest.mark.parametrize("records, text, expected", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_find_examples(records, text, expected):
    assert built(records).find(text) == expected


def test_find_returns_a_new_list_of_str():
    core = built([("K7", "甲", "")])
    first, second = core.find("甲"), core.find("甲")
    assert first == second == ["K7"] and first is not second
    assert type(first[0]) is str
    assert core.find(type("S", (str,), {})("甲K7")) == ["K7"]


def test_find_before_build_is_empty(core):
    assert core.find("x") == []
    core.add_record("K7", "甲", "", {})
    assert core.find("甲") == []


def test_build_without_terms(core):
    assert core.build() is None
    assert core.find("") == []
    core.add_record(" ", "\u3000", " | ", {})
    assert core.build() is None
    assert core.find(" \u3000 | ") == []


def test_records_added_after_build_wait_for_the_next_build():
    core = built([("A1", "甲", "")])
    core.add_record("B2", "乙", "", {})
    assert core.find("甲乙") == ["A1"]
    core.build()
    assert core.find("甲乙") == ["A1", "B2"]


def test_a_code_added_again_keeps_its_old_name_findable():
    core = built([("A1", "旧名", ""), ("A1", "新名", "")])
    assert core.find("旧名") == ["A1"]
    assert core.find("新名") == ["A1"]


def test_find_argument_errors(core):
    with pytest.raises(TypeError) as e:
        core.find(1)
    assert str(e.value) == "argument 'text': 'int' object is not an instance of 'str'"
    core.add_record("K7", "甲", "", {})
    core.build()
    with pytest.raises(UnicodeEncodeError):
        core.find("甲\ud800")
    assert core.find("甲") == ["K7"]  # the borrow was released


def test_build_takes_no_arguments(core):
    with pytest.raises(TypeError):
        core.build(1)


# --- property: find against a brute-force leftmost-longest pass ---------------------------

def brute_force_codes(terms, codes, text):
    """Leftmost start first, then the longest term there, then the lowest position."""
    haystack = text.encode()
    patterns = [t.encode() for t in terms]
    chosen, pos = set(), 0
    while pos < len(haystack):
        best = None
        for start in range(pos, len(haystack)):
            for i, p in enumerate(patterns):
                if haystack.startswith(p, start) and (best is None or len(p) > len(patterns[best])):
                    best = i
            if best is not None:
                break
        if best is None:
            break
        chosen.add(codes[best])
        pos = start + len(patterns[best])
    return sorted(chosen, key=str.encode)


ALPHABET = ["a", "b", "ab", "甲", "乙", "é", "😀"]
words = st.lists(st.sampled_from(ALPHABET), min_size=1, max_size=4).map("".join)


@st.composite
def catalogues(draw, min_records, max_records):
    """Records whose names and aliases repeat and prefix one another, and a text."""
    pool = draw(st.lists(words, min_size=1, max_size=12))
    pool += [w[: draw(st.integers(1, len(w)))] for w in pool]  # prefixes of one another
    term = st.sampled_from(pool)
    records = []
    for i in range(draw(st.integers(min_records, max_records))):
        code = draw(st.one_of(st.just(f"#{i}"), st.just(f" é{i}"), term))  # a code may equal a name
        aliases = draw(st.lists(term, max_size=2))
        records.append((code, draw(term), "|".join(aliases)))
    text = draw(st.lists(st.sampled_from(ALPHABET + pool + [" ", "#1"]), max_size=25).map("".join))
    return records, text


def terms_of(records):
    terms, codes = [], []
    for code, name, pinyin in records:
        for t in [code, name, *pinyin.split("|")]:
            if t.strip():
                terms.append(t.strip())
                codes.append(code)
    return terms, codes


def check_against_oracles(records, text):
    found = built(records).find(text)
    terms, codes = terms_of(records)
    assert found == brute_force_codes(terms, codes, text)
    if AhoCorasick is not None and terms:
        ac = AhoCorasick(terms, matchkind=MatchKind.LeftmostLongest)
        assert found == sorted({codes[i] for i, _, _ in ac.find_matches_as_indexes(text)}, key=str.encode)


@settings(max_examples=300, deadline=None)
@given(catalogues(1, 8))
def test_find_matches_brute_force_few_terms(case):
    check_against_oracles(*case)


@settings(max_examples=60, deadline=None)
@given(catalogues(52, 70))  # two terms at least per record
def test_find_matches_brute_force_many_terms(case):
    records, text = case
    assert len(terms_of(records)[0]) > 100  # the large automaton form
    check_against_oracles(records, text)


# --- property: characters of every width, absent characters, nested terms -----------------

# Characters of one to four bytes in UTF-8 (the last two outside the Basic Multilingual
# Plane), and characters that no term holds.
TERM_CHARS = ["a", "b", "é", "ß", "甲", "乙", "😀", "𠀀"]
ABSENT_CHARS = ["z", "ü", "丁", "🙂"]


@st.composite
def nested_terms(draw):
    """Words and some of their prefixes and suffixes: terms inside terms, single characters among them."""
    words = draw(st.lists(st.lists(st.sampled_from(TERM_CHARS), min_size=1, max_size=5).map("".join),
                          min_size=1, max_size=4))
    terms = []
    for w in words:
        cuts = draw(st.lists(st.integers(1, len(w)), max_size=3))
        terms += [w] + [w[:k] for k in cuts] + [w[-k:] for k in cuts]
    return terms


text_chars = st.sampled_from(TERM_CHARS + ABSENT_CHARS)
mixed_texts = st.one_of(
    st.lists(st.one_of(text_chars, st.sampled_from(TERM_CHARS).map(lambda c: c * 3)), max_size=30).map("".join),
    st.tuples(text_chars, st.integers(1, 40)).map(lambda p: p[0] * p[1]),  # one character repeated
)

# Terms of no text's characters that push the catalogue past 100 terms: the large form.
FORMS = {"few_terms": 0, "many_terms": 101}


@pytest.mark.parametrize("padding", FORMS.values(), ids=FORMS.keys())
@settings(max_examples=150, deadline=None)
@given(terms=nested_terms(), text=mixed_texts)
def test_find_matches_brute_force_on_mixed_widths(padding, terms, text):
    records = [(f"#{i}", term, "") for i, term in enumerate(terms)]
    records += [(f"#p{i}", f"Ω{i}", "") for i in range(padding)]
    check_against_oracles(records, text)


@pytest.mark.skipif(AhoCorasick is None, reason="ahocorasick-rs is not installed")
def test_find_on_a_text_of_tens_of_megabytes():
    """Single characters (one outside the BMP) and words over 16 MB of text, a long run of
    an astral character in no term among it, against the byte-wise leftmost-longest matcher."""
    import random

    rng = random.Random(13)
    body = "bé丁z乙"  # no single one of these is a term
    records = [("S1", "😀", ""), ("S2", "甲", ""), ("S3", "a", "")]
    records += [(f"W{i}", "".join(rng.choices(body + "😀", k=rng.randint(5, 8))), "") for i in range(300)]
    parts = rng.choices(body, k=6_000_000)
    for i in rng.sample(range(len(parts)), 20_000):
        parts[i] = rng.choice("a甲😀")
    text = "".join(parts) + "🙂" * 1_000_000 + "😀"
    del parts
    assert len(text.encode()) > 16_000_000
    terms, codes = terms_of(records)
    ac = AhoCorasick(terms, matchkind=MatchKind.LeftmostLongest)
    expected = sorted({codes[i] for i, _, _ in ac.find_matches_as_indexes(text)}, key=str.encode)
    assert len(expected) > 100
    assert built(records).find(text) == expected
