import { afterEach, describe, expect, test, vi } from "vitest";
import {
  createNotePlainTextCache,
  ensureNoteHtml,
  flattenNoteStructure,
  normalizeNoteHtml,
  noteDisplayTitle,
  notePlainText,
  notePreviewText,
  prepareNoteHtmlForDisplay,
  type PictureResolver,
} from "./content";

afterEach(() => {
  vi.restoreAllMocks();
});

describe("ensureNoteHtml", () => {
  test.each([
    ["", "<p></p>"],
    ["   ", "<p></p>"],
    ["\u3000\n\t\u00a0", "<p></p>"],
    ["a<b\nc", "<p>a&lt;b<br>c</p>"],
    ["a <b and c>", "a <b and c>"],
    ["<P>x", "<P>x"],
    ["</div>", "</div>"],
    [
      `1 < 2 & "3" > '0'`,
      "<p>1 &lt; 2 &amp; &quot;3&quot; &gt; &#39;0&#39;</p>",
    ],
    ["x\r\ny\n\nz\rw", "<p>x<br>y<br><br>z\rw</p>"],
    ["<3 >", "<p>&lt;3 &gt;</p>"],
    ["<a no closing", "<p>&lt;a no closing</p>"],
    ["> before <a", "<p>&gt; before &lt;a</p>"],
    ["&amp;", "<p>&amp;amp;</p>"],
  ])("%j gives %j", (body, html) => {
    expect(ensureNoteHtml(body)).toBe(html);
  });

  test("tells HTML from text exactly as /<\\/?[a-z][\\s\\S]*>/i does", () => {
    const pattern = /<\/?[a-z][\s\S]*>/i;
    const alphabet = ["<", "/", ">", "a", "Z", "1", " ", "\n", "é", "&"];
    let seed = 11;
    const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
    for (let n = 0; n < 3000; n++) {
      let text = "x";
      for (let len = next() % 8; len > 0; len--)
        text += alphabet[next() % alphabet.length];
      expect(ensureNoteHtml(text) === text, JSON.stringify(text)).toBe(
        pattern.test(text),
      );
    }
  });
});

const picture =
  '<img src="data:image/png;base64,AAAA" data-image-name="img-1.png" alt="a.png" class="editor-image">';
const storedPicture =
  '<img src="frostpad-image://img-1.png" data-image-name="img-1.png" alt="a.png" class="editor-image">';
const webLink =
  '<a href="https://example.org" data-link-kind="web" class="editor-link" target="_blank" rel="noopener noreferrer nofollow">ex</a>';

const normalizeCases: [string, string, string][] = [
  ["empty body", "", "<p></p>"],
  ["three spaces", "   ", "<p></p>"],
  ["a lone empty span", "<span></span>", "<p></p>"],
  ["empty paragraph", "<p></p>", "<p></p>"],
  ["plain text with a line break", "a<b\nc", "<p>a&lt;b<br>c</p>"],
  [
    "editor output is kept",
    `<p>x ${webLink}</p>${storedPicture}<p></p>`,
    `<p>x ${webLink}</p>${storedPicture}<p></p>`,
  ],
  [
    "display address goes back to the scheme",
    `<p>a</p>${picture}`,
    `<p>a</p>${storedPicture}`,
  ],
  [
    "name only in the src",
    '<img src="frostpad-image://a%20b.png">',
    '<img src="frostpad-image://a%20b.png" data-image-name="a b.png">',
  ],
  [
    "older imageName attribute",
    '<img imageName=" old.png " src="blob:x" title="t" width="10" height="5">',
    '<img src="frostpad-image://old.png" title="t" width="10" height="5" data-image-name="old.png">',
  ],
  [
    "malformed escape keeps the raw name",
    '<img src="frostpad-image://100%.png">',
    '<img src="frostpad-image://100%25.png" data-image-name="100%.png">',
  ],
  [
    "foreign picture becomes its alt",
    '<p>a<img src="https://h/x.png" alt=" logo ">b</p>',
    "<p>a logo b</p>",
  ],
  [
    "foreign picture without alt",
    '<p>a<img src="https://h/x.png">b</p>',
    "<p>a b</p>",
  ],
  [
    "foreign picture with an empty alt",
    '<p>a<img alt="  ">b</p>',
    "<p>a b</p>",
  ],
  [
    "ordered list",
    "<ol><li>x</li><li> y  z </li></ol>",
    "<p>1. x</p><p>2. y z</p>",
  ],
  ["unordered list", "<ul><li>x</li><li>y</li></ul>", "<p>- x</p><p>- y</p>"],
  [
    "empty items keep the space",
    "<ol><li></li></ol><ul><li> </li></ul>",
    "<p>1. </p><p>- </p>",
  ],
  [
    "start attribute and stray children are ignored",
    '<ol start="5"><li>a</li><p>stray</p><li>b</li></ol>',
    "<p>1. a</p><p>2. b</p>",
  ],
  [
    "nested list, link and picture inside an item",
    '<ul><li>a <a href="https://x">l</a><img data-image-name="p.png"><ol><li>b</li></ol></li></ul>',
    "<p>- a lb</p>",
  ],
  [
    "list inside a div",
    "<div><ul><li>x</li></ul></div>",
    "<div><p>- x</p></div>",
  ],
  [
    "inline formatting is unwrapped",
    "<p><strong>a<em>b</em></strong> <span class=s>c</span><code>d</code><mark>e</mark><u>f</u><s>g</s><strike>h</strike><i>i</i><b>j</b></p>",
    "<p>ab cdefghij</p>",
  ],
  [
    "unwrapped text alone keeps a paragraph",
    "<b>R&amp;D &lt;x&gt;</b>",
    "<p>R&amp;D &lt;x&gt;</p>",
  ],
  [
    "headings, quotes and pre become paragraphs",
    '<h1> Title  <a href="https://x">link</a></h1><blockquote><p>a</p><p>b</p></blockquote><pre>x\n   y</pre><h6></h6>',
    "<p>Title link</p><p>ab</p><p>x y</p><p></p>",
  ],
  [
    "a heading loses its picture",
    '<h2>t<img data-image-name="p.png"></h2>',
    "<p>t</p>",
  ],
  [
    "div, table and br are left alone",
    "<div>a<br>b</div><table><tr><td>c</td></tr></table>",
    "<div>a<br>b</div><table><tbody><tr><td>c</td></tr></tbody></table>",
  ],
  ["surrounding whitespace is trimmed", "\n <p>x</p> \n", "<p>x</p>"],
  [
    "head-only markup reduces to nothing",
    "<title>t</title><meta charset=utf-8>",
    "<p></p>",
  ],
  [
    "scripts are kept inert as text",
    "<p>a</p><script>alert(1)</script>",
    "<p>a</p><script>alert(1)</script>",
  ],
];

describe("normalizeNoteHtml", () => {
  test.each(normalizeCases)("%s", (_, body, stored) => {
    expect(normalizeNoteHtml(body)).toBe(stored);
  });

  test.each(normalizeCases)("is idempotent: %s", (_, body) => {
    const once = normalizeNoteHtml(body);
    expect(normalizeNoteHtml(once)).toBe(once);
  });

  test("parses each body once", () => {
    const parse = vi.spyOn(DOMParser.prototype, "parseFromString");
    normalizeNoteHtml(`<ul><li>x</li></ul>${picture}`);
    expect(parse).toHaveBeenCalledTimes(1);
  });
});

describe("flattenNoteStructure", () => {
  test("works on the document it is given", () => {
    const doc = new DOMParser().parseFromString(
      '<ol><li><b>a</b></li></ol><img alt="x"><h3>h</h3>',
      "text/html",
    );
    flattenNoteStructure(doc);
    expect(doc.body.innerHTML).toBe("<p>1. a</p> x <p>h</p>");
  });
});

function resolverFrom(addresses: Record<string, string>) {
  const calls: string[] = [];
  const resolve: PictureResolver = async (name) => {
    calls.push(name);
    if (name in addresses) return addresses[name];
    throw new Error(`no picture ${name}`);
  };
  return { resolve, calls };
}

describe("prepareNoteHtmlForDisplay", () => {
  test("resolves stored pictures and keeps display addresses", async () => {
    const { resolve, calls } = resolverFrom({
      "img-1.png": "data:image/png;base64,ONE",
    });
    const html = await prepareNoteHtmlForDisplay(
      `<p>a</p>${storedPicture}<img imagename="img-2.png" src="data:image/png;base64,TWO">`,
      resolve,
    );
    expect(html).toBe(
      '<p>a</p><img src="data:image/png;base64,ONE" data-image-name="img-1.png" alt="a.png" class="editor-image">' +
        '<img src="data:image/png;base64,TWO" data-image-name="img-2.png">',
    );
    expect(calls).toEqual(["img-1.png"]);
  });

  test.each<[string, PictureResolver]>([
    ["rejects", () => Promise.reject(new Error("gone"))],
    [
      "throws at once",
      () => {
        throw new Error("gone");
      },
    ],
    ["gives no address", () => Promise.resolve(undefined as unknown as string)],
  ])(
    "a resolver that %s leaves the picture broken with a labelled alt",
    async (_, resolve) => {
      const html = await prepareNoteHtmlForDisplay(storedPicture, resolve);
      const img = new DOMParser()
        .parseFromString(html, "text/html")
        .querySelector("img")!;
      expect(img.getAttribute("src")).toBe("frostpad-image://img-1.png");
      expect(img.getAttribute("alt")).toBe("img-1.png（加载失败）");
    },
  );

  test.each([
    ["its own alt", storedPicture],
    ["an empty alt", '<img data-image-name="b.png" alt="" width="8">'],
    ["no alt", '<p>x</p><img data-image-name="c d.png" title="t">'],
  ])(
    "the load-failure label never reaches the stored form of a picture with %s",
    async (_, body) => {
      const display = await prepareNoteHtmlForDisplay(body, () =>
        Promise.reject(new Error("gone")),
      );
      expect(normalizeNoteHtml(display)).toBe(normalizeNoteHtml(body));
      expect(notePlainText(normalizeNoteHtml(display))).not.toContain(
        "加载失败",
      );
    },
  );

  test("flattens first and never resolves foreign pictures", async () => {
    const { resolve, calls } = resolverFrom({});
    const html = await prepareNoteHtmlForDisplay(
      '<h1>T</h1><p><img src="https://h/x.png" alt="x"></p>',
      resolve,
    );
    expect(html).toBe("<p>T</p><p> x </p>");
    expect(calls).toEqual([]);
  });

  test("asks for every picture before any answer arrives", async () => {
    const pending: ((address: string) => void)[] = [];
    const resolve: PictureResolver = () =>
      new Promise((done) => pending.push(done));
    const result = prepareNoteHtmlForDisplay(
      '<img data-image-name="a.png"><p>x</p><img data-image-name="b.png">',
      resolve,
    );
    await Promise.resolve();
    expect(pending).toHaveLength(2);
    pending[1]("data:b");
    pending[0]("data:a");
    expect(await result).toBe(
      '<img data-image-name="a.png" src="data:a"><p>x</p><img data-image-name="b.png" src="data:b">',
    );
  });

  test("plain text and the empty body come back as paragraphs", async () => {
    const { resolve } = resolverFrom({});
    expect(await prepareNoteHtmlForDisplay("", resolve)).toBe("<p></p>");
    expect(await prepareNoteHtmlForDisplay("1 < 2\nok", resolve)).toBe(
      "<p>1 &lt; 2<br>ok</p>",
    );
  });
});

describe("notePlainText", () => {
  test.each([
    ["", ""],
    ["<p></p>", ""],
    ["<p>你好</p><p>世界</p>", "你好世界"],
    ['<p>x</p><img alt="cat"><p>y</p>', "x cat y"],
    ['<img alt=" a.png ">', "a.png"],
    ['<img alt="">', "[图片]"],
    ["<img>", "[图片]"],
    ["a<b\r\nc", "a<bc"],
    ["<p>a&nbsp;&nbsp;b\u3000\u2003c\t</p>", "a b c"],
    [`<p>go ${webLink}!</p>`, "go ex!"],
    ["<ul><li>x</li><li>y</li></ul>", "xy"],
    ["<!-- <img src=x> -->", ""],
    ["<p>&lt;b&gt; &amp;</p>", "<b> &"],
    // Read as a whole document would read them.
    ["<title>t</title><p>x</p>", "x"],
    ["<style>p{}</style><p>x</p>", "x"],
    ["<p>a</p></body>b<body>c", "abc"],
    ["<noframes>a</noframes>b", "b"],
    ["  <b>a</b>  ", "a"],
    ["<TEMPLATE><p>t</p></template><p>x</p>", "x"],
  ])("%j gives %j", (body, text) => {
    expect(notePlainText(body)).toBe(text);
  });
});

// Counts the bodies parsed, each into an element of an inert document. The bodies below
// hold a comment, so none is read by the scan instead.
function countBodyReads(): () => number {
  const reads = vi.spyOn(Element.prototype, "innerHTML", "set");
  return () => reads.mock.calls.length;
}

describe("plain-text cache", () => {
  const bodies = [
    "<p>a</p><!---->",
    '<img alt="x"><!---->',
    "<p>plain<br>text</p><!---->",
    "<br><!---->",
    "<p>a</p><!---->",
    "<p>b</p><!---->",
  ];

  test("gives what notePlainText gives, parsing each body once", () => {
    const cached = createNotePlainTextCache(100);
    const reads = countBodyReads();
    for (const body of [...bodies, ...bodies])
      expect(cached(body)).toBe(notePlainText(body));
    // Two reads per distinct body came from notePlainText itself above.
    expect(reads()).toBe(bodies.length * 2 + new Set(bodies).size);
  });

  test("keeps only the most recently used bodies", () => {
    const cached = createNotePlainTextCache(2);
    const reads = countBodyReads();
    cached("<p>a</p><!---->");
    cached("<p>b</p><!---->");
    cached("<p>a</p><!---->"); // a is now newer than b
    cached("<p>c</p><!---->"); // b goes
    expect(cached.size).toBe(2);
    expect(reads()).toBe(3);
    cached("<p>a</p><!---->");
    expect(reads()).toBe(3);
    cached("<p>b</p><!---->");
    expect(reads()).toBe(4);
    cached.clear();
    expect(cached.size).toBe(0);
  });
});

describe("notePreviewText", () => {
  test.each([
    ["<p> hello  world </p>", "hello world"],
    ['<img alt="a.png">', "a.png"],
    ["<img>", "[图片]"],
    ["<p></p>", ""],
    ["<!-- <img src=x> -->", "图片笔记"],
    ["<!--<IMG>-->", "图片笔记"],
    ["<!--<imgx>-->", ""],
    ["", ""],
  ])("%j gives %j", (body, preview) => {
    expect(notePreviewText(body)).toBe(preview);
  });
});

describe("noteDisplayTitle", () => {
  const long = "字".repeat(500);
  test.each([
    [{ title: "  Plan \n", content: "<p>body</p>" }, "Plan"],
    [{ title: " \u3000", content: "<p>body  text</p>" }, "body text"],
    [{ title: "", content: '<img alt="a.png">' }, "a.png"],
    [{ title: "", content: "<img>" }, "[图片]"],
    [{ title: "", content: `<p>${long}</p>` }, long],
    [{ title: "", content: "<p></p>" }, "未命名笔记"],
    [{ title: "", content: "" }, "未命名笔记"],
  ])("%j gives %j", (note, title) => {
    expect(noteDisplayTitle(note)).toBe(title);
  });
});
