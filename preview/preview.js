// Added to every page the preview sends: a channel back to the editor. On a page that follows
// the editor's text (the editor serves it with a version), each change of the text arrives
// whole and the body is changed in place where its source differs, so the page's scripts, the
// scroll position, focus, form fields and open <details> stay; a change of the head or of a
// script reloads the tab, keeping its scroll position. Style sheets and pictures changed on
// disk are swapped in; the element at the editor's caret is brought into view and outlined.
// Every tab reloads when told, goes to the page's new address, and tells the editor its title.
(function () {
  "use strict";
  var me = document.currentScript;
  var version = me ? me.getAttribute("data-marlune") : null;
  // Out of the page, so that the body is what its source makes it.
  if (me && me.parentNode)
    me.parentNode.removeChild(me);
  var path = location.pathname;
  var secret = path.split("/")[1];
  var address = "ws://" + location.host + "/" + secret + "/.marlune/channel?page=" +
    encodeURIComponent(path);
  var NUMBER = "data-ml-n";

  // ---- what each node of the page was made from ------------------------------------------
  // A node the editor's text made holds the key of its source: equal keys, equal sources (an
  // element's key is its markup, which the browser writes; a text's is its text). Nodes a
  // script made have none and are left alone. Elements also hold their attributes as the
  // source gave them, and the number of their start tag in the editor's text. (Properties
  // named by symbols: a page's scripts do not meet them.)
  var KEY = Symbol("marlune key"), SOURCE = Symbol("marlune source"), NUM = Symbol("marlune n");
  var known = null; // the head and scripts of the source the page shows, as text

  function attributesOf(element) {
    var out = {};
    for (var i = 0; i < element.attributes.length; i++)
      out[element.attributes[i].name] = element.attributes[i].value;
    return out;
  }

  // A parsed text: its elements' numbers are taken out of their attributes.
  function Parsed(text) {
    this.doc = new DOMParser().parseFromString(text, "text/html");
    var numbered = this.doc.querySelectorAll("[" + NUMBER + "]");
    for (var i = 0; i < numbered.length; i++) {
      numbered[i][NUM] = +numbered[i].getAttribute(NUMBER);
      numbered[i].removeAttribute(NUMBER);
    }
  }
  function keyOf(node) {
    var key = node[KEY];
    if (key === undefined)
      key = node[KEY] = node.nodeType === 1 ? node.outerHTML : "\u0001" + node.nodeValue;
    return key;
  }
  function childKeys(node) {
    var out = [];
    for (var c = node.firstChild; c; c = c.nextSibling)
      out.push(keyOf(c));
    return out;
  }
  // The parts whose change reloads the tab: the head with its title and style sheets' text
  // left out (those change in place), the root's attributes, the doctype, every script.
  Parsed.prototype.shape = function () {
    var doc = this.doc, head = [], titles = [], styles = [];
    head.push(doc.doctype ? doc.doctype.name + doc.doctype.publicId + doc.doctype.systemId : "");
    head.push(JSON.stringify(attributesOf(doc.documentElement)));
    for (var c = doc.head.firstChild; c; c = c.nextSibling) {
      if (c.nodeName === "TITLE") {
        titles.push(c.textContent);
        head.push("<title>");
      } else if (c.nodeName === "STYLE") {
        styles.push(c.textContent);
        head.push(JSON.stringify(attributesOf(c)) + "<style>");
      } else {
        head.push(c.nodeType === 1 ? c.outerHTML : c.nodeType + (c.nodeValue || ""));
      }
    }
    var scripts = [];
    doc.body.querySelectorAll("script").forEach(function (s) { scripts.push(s.outerHTML); });
    return {
      head: head.join("\n"), scripts: scripts.join("\n"), body: doc.body.nodeName,
      title: titles.join(""), styles: styles
    };
  };

  // A parsed subtree put into the page: its nodes keep their keys and numbers.
  function adopt(node) {
    keyOf(node);
    if (node.nodeType !== 1)
      return;
    node[SOURCE] = attributesOf(node);
    for (var c = node.firstChild; c; c = c.nextSibling)
      adopt(c);
  }

  // A live subtree whose source did not change keeps its nodes; its numbers move with the text.
  function renumber(live, by) {
    if (!by)
      return;
    var walker = document.createTreeWalker(live, 1);
    for (var e = live; e; e = walker.nextNode())
      if (e[NUM] !== undefined)
        e[NUM] += by;
  }

  function compatible(live, next) {
    if (!live || live.nodeType !== next.nodeType)
      return false;
    if (live.nodeType !== 1)
      return true;
    return live.nodeName === next.nodeName &&
      (live.nodeName !== "INPUT" || live.type === (next.getAttribute("type") || "text"));
  }

  // The positions of the longest run of increasing values (the values -1 left out).
  function increasing(values) {
    var tails = [], links = [];
    for (var i = 0; i < values.length; i++) {
      if (values[i] < 0)
        continue;
      var lo = 0, hi = tails.length;
      while (lo < hi) {
        var mid = (lo + hi) >> 1;
        if (values[tails[mid]] < values[i]) lo = mid + 1; else hi = mid;
      }
      links[i] = lo ? tails[lo - 1] : -1;
      tails[lo] = i;
    }
    var out = new Set();
    for (var j = tails.length ? tails[tails.length - 1] : -1; j >= 0; j = links[j])
      out.add(j);
    return out;
  }

  // The live element takes what the source changed of its attributes: what the source did not
  // change stays as scripts or the reader made it (an open <details>, a class a script added).
  function takeAttributes(live, next) {
    var before = live[SOURCE] || {}, after = attributesOf(next), name;
    for (name in before)
      if (!(name in after))
        live.removeAttribute(name);
    for (name in after)
      if (before[name] !== after[name])
        live.setAttribute(name, after[name]);
    live[SOURCE] = after;
    if (next[NUM] !== undefined)
      live[NUM] = next[NUM];
  }

  // The live node becomes what the parsed one says, changing only what its source changed.
  function update(live, next) {
    if (live.nodeType === 1) {
      live[KEY] = keyOf(next);
      takeAttributes(live, next);
      children(live, next);
      return;
    }
    if (live.nodeValue !== next.nodeValue)
      live.nodeValue = next.nodeValue;
    live[KEY] = keyOf(next);
  }
  function same(live, next) {
    if (live.nodeType === 1 && live[NUM] !== undefined && next[NUM] !== undefined)
      renumber(live, next[NUM] - live[NUM]);
  }
  function insert(parent, next, before) {
    parent.insertBefore(next, before);
    adopt(next);
  }
  // Live nodes without a new source in a stretch between unchanged ones: paired with the new
  // ones in order where they are of a kind (changed in place), inserted or removed where not.
  function fill(parent, live, next, before) {
    var k = 0;
    for (var j = 0; j < next.length; j++) {
      var n = next[j];
      if (compatible(live[k], n)) {
        update(live[k++], n);
      } else if (live[k] && compatible(live[k + 1], n) &&
                 !(next[j + 1] && compatible(live[k], next[j + 1]))) {
        parent.removeChild(live[k++]);
        update(live[k++], n);
      } else {
        insert(parent, n, live[k] || before);
      }
    }
    for (; k < live.length; k++)
      parent.removeChild(live[k]);
  }
  function children(live, next) {
    var a = [], b = [], c;
    for (c = live.firstChild; c; c = c.nextSibling)
      if (c[KEY] !== undefined)
        a.push(c);
    for (c = next.firstChild; c; c = c.nextSibling)
      b.push(c);
    var bk = childKeys(next);
    var s = 0, ea = a.length, eb = b.length;
    while (s < ea && s < eb && a[s][KEY] === bk[s]) {
      same(a[s], b[s]);
      s++;
    }
    while (ea > s && eb > s && a[ea - 1][KEY] === bk[eb - 1]) {
      ea--;
      eb--;
      same(a[ea], b[eb]);
    }
    if (s === ea && s === eb)
      return;
    // Unchanged elements in the middle that keep their order stay; the rest are stretches
    // (text between elements is paired there in order). Identical ones pair in order.
    var index = new Map(), at = [], i, j, list;
    for (i = s; i < ea; i++) {
      if (a[i].nodeType !== 1)
        continue;
      list = index.get(a[i][KEY]);
      if (list)
        list.push(i);
      else
        index.set(a[i][KEY], [i]);
    }
    for (j = s; j < eb; j++) {
      list = b[j].nodeType === 1 ? index.get(bk[j]) : undefined;
      at.push(list && list.length ? list.shift() : -1);
    }
    var kept = increasing(at);
    var end = ea < a.length ? a[ea] : null;
    var pending = [];
    i = s;
    for (j = s; j < eb; j++) {
      if (!kept.has(j - s)) {
        pending.push(b[j]);
        continue;
      }
      var match = at[j - s];
      fill(live, a.slice(i, match), pending, a[match]);
      same(a[match], b[j]);
      pending = [];
      i = match + 1;
    }
    fill(live, a.slice(i, ea), pending, end);
  }

  // The live page takes the keys of the source it was made from: its nodes are paired in
  // order with the parsed ones where they are of a kind (those a script added stay keyless).
  function pair(live, next) {
    live[KEY] = keyOf(next);
    if (live.nodeType !== 1)
      return;
    live[SOURCE] = attributesOf(next);
    if (next[NUM] !== undefined)
      live[NUM] = next[NUM];
    var a = [], c, k = 0;
    for (c = live.firstChild; c; c = c.nextSibling)
      a.push(c);
    for (c = next.firstChild; c; c = c.nextSibling) {
      if (compatible(a[k], c))
        pair(a[k++], c);
      else if (compatible(a[k + 1], c))
        pair(a[(k += 2) - 1], c);
    }
  }

  function base(text) {
    var parsed = new Parsed(text);
    known = parsed.shape();
    pair(document.documentElement, parsed.doc.documentElement);
  }

  // ---- the tab's scroll position across a reload -------------------------------------------
  var scrollKey = "marlune-scroll";
  var userScrolled = 0; // when the reader last scrolled
  var followed = 0;     // how often the tab scrolled to the caret's element
  function reload() {
    try {
      sessionStorage.setItem(scrollKey, JSON.stringify({ path: path, x: scrollX, y: scrollY }));
    } catch (e) { /* no storage: the browser's own restoring */ }
    location.reload();
  }
  function restoreScroll() {
    var saved = null;
    try {
      saved = JSON.parse(sessionStorage.getItem(scrollKey));
      sessionStorage.removeItem(scrollKey);
    } catch (e) { return; }
    if (!saved || saved.path !== path)
      return;
    history.scrollRestoration = "manual";
    var since = userScrolled, frames = 0;
    function again() {
      if (userScrolled !== since)
        return;
      scrollTo(saved.x, saved.y);
      if (++frames < 30)
        requestAnimationFrame(again);
    }
    again();
    addEventListener("load", function () { if (userScrolled === since) scrollTo(saved.x, saved.y); });
  }
  ["wheel", "touchmove", "keydown", "mousedown"].forEach(function (type) {
    addEventListener(type, function () { userScrolled = Date.now(); }, { passive: true, capture: true });
  });
  restoreScroll();

  // ---- updates --------------------------------------------------------------------------------
  function morph(text) {
    var parsed = new Parsed(text);
    var shape = parsed.shape();
    if (!known || shape.head !== known.head || shape.scripts !== known.scripts ||
        shape.body !== document.body.nodeName || shape.styles.length !== known.styles.length) {
      reload();
      return false;
    }
    // What is at the top of the view stays there, whatever is added or removed above it.
    var anchor = null, top = 0, since = userScrolled, sinceFollowed = followed;
    if (scrollY > 0) {
      anchor = document.elementFromPoint(innerWidth / 2, 1);
      if (anchor === document.documentElement || anchor === document.body)
        anchor = null;
      if (anchor)
        top = anchor.getBoundingClientRect().top;
    }
    var body = parsed.doc.body;
    takeAttributes(document.body, body);
    children(document.body, body);
    if (shape.title !== known.title)
      document.title = shape.title;
    var styles = document.head.querySelectorAll("style");
    shape.styles.forEach(function (css, i) {
      if (css !== known.styles[i] && styles[i])
        styles[i].textContent = css;
    });
    known = shape;
    // The browser keeps some of it itself, as the next frame is laid out: the rest after that.
    if (anchor)
      requestAnimationFrame(function () {
        setTimeout(function () {
          if (!anchor.isConnected || userScrolled !== since || followed !== sinceFollowed)
            return;
          var moved = anchor.getBoundingClientRect().top - top;
          if (Math.abs(moved) >= 0.5)
            scrollBy(0, moved);
        }, 0);
      });
    return true;
  }

  function below(url) {
    var p = new URL(url, location.href).pathname;
    return p.indexOf("/" + secret + "/") === 0 ? p.slice(secret.length + 1) : p;
  }
  function fresh(url) {
    var u = new URL(url, location.href);
    u.searchParams.set("marlune", Date.now());
    return u.href;
  }
  // The clone takes the place of the element it was made from: a later change of the text
  // pairs it with the same source.
  function replaceWith(old, clone) {
    clone[KEY] = old[KEY];
    clone[SOURCE] = old[SOURCE];
    clone[NUM] = old[NUM];
  }
  function swapStyle(rest) {
    var found = false;
    document.querySelectorAll("link").forEach(function (link) {
      if (!/(^|\s)stylesheet(\s|$)/i.test(link.rel) || below(link.href) !== rest)
        return;
      found = true;
      // The new sheet goes in beside the old, which goes once the new one has loaded: no
      // moment without either.
      var clone = link.cloneNode(false);
      clone.href = fresh(link.href);
      replaceWith(link, clone);
      clone.onload = clone.onerror = function () {
        if (link.parentNode)
          link.parentNode.removeChild(link);
      };
      link.parentNode.insertBefore(clone, link.nextSibling);
    });
    return found;
  }
  function swapPicture(rest) {
    var found = false;
    Array.prototype.forEach.call(document.images, function (img) {
      if (img.src && below(img.src) === rest) {
        img.src = fresh(img.src);
        found = true;
      }
    });
    return found;
  }

  // ---- the element at the editor's caret ------------------------------------------------------
  var outline = null;
  function elementNumbered(n) {
    var walker = document.createTreeWalker(document.documentElement, 1);
    for (var e = document.documentElement; e; e = walker.nextNode())
      if (e[NUM] === n)
        return e;
    return null;
  }
  function follow(n) {
    var el = elementNumbered(n);
    if (!el || !document.body.contains(el) || !el.getClientRects().length)
      return;
    var rect = el.getBoundingClientRect();
    if ((rect.bottom < 0 || rect.top > innerHeight) && Date.now() - userScrolled > 1000) {
      el.scrollIntoView({ block: "center" });
      ++followed;
      rect = el.getBoundingClientRect();
    }
    // A frame over the page, outside the body that changes beneath it.
    if (!outline) {
      outline = document.createElement("div");
      outline.setAttribute("data-marlune-outline", "");
      outline.style.cssText = "position:fixed;pointer-events:none;z-index:2147483647;" +
        "box-sizing:border-box;border:2px solid #ff8c00;border-radius:3px;" +
        "box-shadow:0 0 0 2px rgba(255,255,255,.7);transition:opacity .6s;margin:0";
    }
    outline.style.left = rect.left - 3 + "px";
    outline.style.top = rect.top - 3 + "px";
    outline.style.width = rect.width + 6 + "px";
    outline.style.height = rect.height + 6 + "px";
    outline.style.opacity = "1";
    document.documentElement.appendChild(outline);
    clearTimeout(follow.fading);
    follow.fading = setTimeout(function () {
      outline.style.opacity = "0";
      follow.fading = setTimeout(function () {
        if (outline.parentNode)
          outline.parentNode.removeChild(outline);
      }, 700);
    }, 900);
  }

  // ---- the channel ----------------------------------------------------------------------------
  var delay = 500;
  function connect() {
    var channel = new WebSocket(address);
    function say(message) {
      if (channel.readyState === 1)
        channel.send(JSON.stringify(message));
    }
    channel.onopen = function () {
      delay = 500;
      say({ hello: 1, version: version, title: document.title });
    };
    channel.onmessage = function (event) {
      var m = JSON.parse(event.data);
      try {
        if (m.do === "reload") {
          reload();
        } else if (m.do === "go") {
          location.replace(m.to);
        } else if (m.do === "base") {
          base(m.html);
          say({ ack: m.seq });
        } else if (m.do === "morph") {
          var title = document.title;
          if (!morph(m.html))
            return;
          say({ ack: m.seq });
          if (document.title !== title)
            say({ title: document.title });
          if (m.caret)
            follow(m.caret);
        } else if (m.do === "caret") {
          follow(m.n);
        } else if (m.do === "css") {
          if (!swapStyle(m.path))
            reload();
        } else if (m.do === "picture") {
          if (!swapPicture(m.path))
            reload();
        }
      } catch (e) {
        // Whatever went wrong, the page the editor's text makes is one reload away.
        reload();
      }
    };
    // The editor went or the connection broke: try again, less and less often.
    channel.onclose = function () {
      setTimeout(connect, delay);
      delay = Math.min(delay * 2, 30000);
    };
  }
  connect();
})();
