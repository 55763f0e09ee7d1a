/*
 * Holds two raw string literals that meet in the page's HTML through ids, classes and data
 * attributes. The style reads data-status, hidden, aria-pressed and data-dir; the script reads the
 * cards' data-status, data-index, data-size, data-seconds and data-name, and sets hidden,
 * aria-pressed and data-dir as the reader sorts, filters and searches. The script also writes its
 * state to data attributes on the body, such as sort, filter, shown and pictures. A name changed
 * in one literal has to change in the other and in the markup that carries it.
 */
#pragma once
// The report page's style and script, inlined into every page (no network, no fonts).
namespace morvane::batch {

// The ok look is the default: a card's top border and its badge start with --ok, and the
// data-status rules override it for warnings and failed. The rule .card[hidden] is needed because
// .card sets display: flex, which would otherwise beat the browser's own display: none for hidden
// elements; its attribute selector outranks the later plain .card rule. The arrows are CSS escapes
// that reach the browser intact because a raw string keeps backslashes. They need data-dir, which
// the script sets on the sort buttons and not on the filter buttons. The square aspect-ratio of
// .pic holds a picture's place before it loads.
inline constexpr const char* kReportCss = R"css(
:root { color-scheme: light; --ok: #2e7d32; --warnings: #b26a00; --failed: #c62828; --line: #d8d8d8; }
* { box-sizing: border-box; }
body { margin: 0; font: 14px/1.4 system-ui, -apple-system, "Segoe UI", sans-serif; color: #1d1d1d; background: #f3f3f1; }
header { padding: 16px 24px 12px; background: #fff; border-bottom: 1px solid var(--line); }
h1 { margin: 0 0 4px; font-size: 20px; font-weight: 600; }
.meta { margin: 0 0 10px; color: #555; }
.meta code { font-size: 12px; }
.totals { display: flex; flex-wrap: wrap; gap: 8px 20px; margin: 0 0 12px; padding: 0; list-style: none; }
.totals li b { font-size: 18px; font-weight: 600; margin-right: 4px; }
.totals .ok b { color: var(--ok); } .totals .warnings b { color: var(--warnings); } .totals .failed b { color: var(--failed); }
.sort { display: flex; align-items: center; gap: 6px; color: #555; }
.sort button { font: inherit; padding: 3px 10px; border: 1px solid var(--line); border-radius: 4px; background: #fafafa; cursor: pointer; }
.sort .gap { width: 16px; }
.sort input { font: inherit; padding: 3px 8px; border: 1px solid var(--line); border-radius: 4px; margin-left: 12px; min-width: 180px; }
.card[hidden] { display: none; }
.interrupted { margin: 0 0 10px; padding: 6px 10px; border-radius: 4px; background: #fdecea; color: #7f1d1d; }
.count { color: #7a5200; font-weight: 600; white-space: nowrap; }
.kept { font-size: 12px; color: #555; }
.sort button[aria-pressed="true"] { background: #2d2d2d; color: #fff; border-color: #2d2d2d; }
.sort button[aria-pressed="true"][data-dir="descending"]::after { content: " \2193"; }
.sort button[aria-pressed="true"][data-dir="ascending"]::after { content: " \2191"; }
main { display: grid; grid-template-columns: repeat(auto-fill, minmax(250px, 1fr)); gap: 16px; padding: 20px 24px 32px; }
.card { background: #fff; border: 1px solid var(--line); border-top: 4px solid var(--ok); border-radius: 6px; overflow: hidden; display: flex; flex-direction: column; }
.card[data-status="warnings"] { border-top-color: var(--warnings); }
.card[data-status="failed"] { border-top-color: var(--failed); }
.pic { aspect-ratio: 1 / 1; background: #e6e6e3; display: flex; align-items: center; justify-content: center; color: #888; }
a.pic { cursor: zoom-in; }
.pic img { width: 100%; height: 100%; object-fit: contain; display: block; }
.body { padding: 10px 12px 12px; display: flex; flex-direction: column; gap: 6px; flex: 1; }
h2 { margin: 0; font-size: 15px; font-weight: 600; overflow-wrap: anywhere; }
.badge { align-self: flex-start; padding: 1px 8px; border-radius: 10px; font-size: 12px; font-weight: 600; color: #fff; background: var(--ok); }
.card[data-status="warnings"] .badge { background: var(--warnings); }
.card[data-status="failed"] .badge { background: var(--failed); }
dl { display: grid; grid-template-columns: auto 1fr; gap: 0 10px; margin: 0; font-size: 13px; }
dt { color: #666; } dd { margin: 0; text-align: right; font-variant-numeric: tabular-nums; }
.problem { margin: 0; padding: 6px 8px; border-radius: 4px; background: #fdecea; color: #7f1d1d; font: 12px/1.35 ui-monospace, monospace; overflow-wrap: anywhere; }
.lines { margin: 0; padding: 6px 8px 6px 24px; border-radius: 4px; background: #fff6e5; font: 12px/1.35 ui-monospace, monospace; overflow-wrap: anywhere; }
.more { margin: 0; font-size: 12px; color: #7a5200; }
.links { margin-top: auto; display: flex; gap: 12px; font-size: 13px; }
.links a { color: #1a56a0; }
.empty { padding: 40px 24px; color: #555; }
)css";

// Runs at once, so #cards and #search must already be in the page. Sorting moves the existing card
// elements, and a tie falls back to data-index in ascending order even when descending, since only
// the key's comparison is negated. A second click on a key flips its direction; size and time
// start descending. Pictures take two passes: the first counts them all in left, the second
// settles those already complete. In one pass, a cached first picture could bring left to 0 too
// early. The "loading" check keeps a picture from being counted twice, and the last finish()
// covers a page without pictures.
inline constexpr const char* kReportScript = R"js(
(function () {
  "use strict";
  var body = document.body;
  var grid = document.getElementById("cards");
  var cards = Array.prototype.slice.call(grid.querySelectorAll("article.card"));
  var buttons = Array.prototype.slice.call(document.querySelectorAll(".sort button[data-key]"));
  var filters = Array.prototype.slice.call(document.querySelectorAll(".sort button[data-filter]"));
  var search = document.getElementById("search");
  var rank = { failed: 0, warnings: 1, ok: 2 };
  // data-index is the card's place in the batch's name order.
  var keys = {
    status: function (c) { return rank[c.dataset.status]; },
    name: function (c) { return Number(c.dataset.index); },
    size: function (c) { return Number(c.dataset.size); },
    time: function (c) { return Number(c.dataset.seconds); }
  };
  var startsDescending = { size: true, time: true };
  var current = null, descending = false;

  function sortBy(key, desc) {
    var value = keys[key];
    cards.sort(function (a, b) {
      var x = value(a), y = value(b);
      var d = x < y ? -1 : x > y ? 1 : 0;
      if (desc) d = -d;
      return d || Number(a.dataset.index) - Number(b.dataset.index);
    });
    cards.forEach(function (c) { grid.appendChild(c); });
    current = key;
    descending = desc;
    body.dataset.sort = key;
    body.dataset.sortDirection = desc ? "descending" : "ascending";
    buttons.forEach(function (b) {
      b.setAttribute("aria-pressed", b.dataset.key === key ? "true" : "false");
      b.dataset.dir = desc ? "descending" : "ascending";
    });
  }
  buttons.forEach(function (b) {
    b.addEventListener("click", function () {
      var key = b.dataset.key;
      sortBy(key, key === current ? !descending : !!startsDescending[key]);
      if (history.replaceState) {
        history.replaceState(null, "", "#sort=" + key + (descending ? "-descending" : "-ascending"));
      }
    });
  });
  // Which cards show: those of one status (or all) whose name holds the search text.
  var shownStatus = "all", searched = "";
  function show() {
    var shown = 0;
    cards.forEach(function (c) {
      var hit = (shownStatus === "all" || c.dataset.status === shownStatus) &&
                c.dataset.name.toLowerCase().indexOf(searched) >= 0;
      c.hidden = !hit;
      if (hit) shown++;
    });
    filters.forEach(function (b) {
      b.setAttribute("aria-pressed", b.dataset.filter === shownStatus ? "true" : "false");
    });
    body.dataset.filter = shownStatus;
    body.dataset.shown = String(shown);
  }
  filters.forEach(function (b) {
    b.addEventListener("click", function () { shownStatus = b.dataset.filter; show(); });
  });
  search.addEventListener("input", function () { searched = search.value.toLowerCase(); show(); });

  // The address can ask for an order, a status and a search, e.g.
  // report.html#sort=size-ascending&filter=failed&search=l0
  var asked = {};
  location.hash.replace(/^#/, "").split("&").forEach(function (part) {
    var eq = part.indexOf("=");
    if (eq > 0) asked[part.slice(0, eq)] = decodeURIComponent(part.slice(eq + 1));
  });
  var order = /^(status|name|size|time)(?:-(ascending|descending))?$/.exec(asked.sort || "");
  if (order) {
    sortBy(order[1], order[2] ? order[2] === "descending" : !!startsDescending[order[1]]);
  } else {
    sortBy("status", false);
  }
  if (/^(all|failed|warnings|ok)$/.test(asked.filter || "")) shownStatus = asked.filter;
  if (asked.search) {
    search.value = asked.search;
    searched = asked.search.toLowerCase();
  }
  show();

  // Each card's picture: data-picture goes from "loading" to "loaded" or "error"; the body's
  // data-pictures becomes "loaded" (or "failed") once every picture has settled.
  var left = 0, loaded = 0, failed = 0;
  function finish() {
    body.dataset.picturesLoaded = String(loaded);
    body.dataset.picturesFailed = String(failed);
    if (left === 0) body.dataset.pictures = failed ? "failed" : "loaded";
  }
  function settle(card, ok) {
    if (card.dataset.picture !== "loading") return;
    card.dataset.picture = ok ? "loaded" : "error";
    if (ok) loaded++; else failed++;
    left--;
    finish();
  }
  cards.forEach(function (card) {
    var img = card.querySelector("img.preview");
    if (!img) return;
    left++;
    img.addEventListener("load", function () { settle(card, img.naturalWidth > 0); });
    img.addEventListener("error", function () { settle(card, false); });
  });
  cards.forEach(function (card) {
    var img = card.querySelector("img.preview");
    if (img && img.complete) settle(card, img.naturalWidth > 0);
  });
  finish();
  body.dataset.script = "ran";
})();
)js";

}  // namespace morvane::batch
