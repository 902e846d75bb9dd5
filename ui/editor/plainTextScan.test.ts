import { describe, expect, test } from "vitest";
import { PICTURE_PLACEHOLDER, parsedBodyText } from "./content";
import { scanBodyText } from "./plainTextScan";
import { trimWhitespace } from "./whitespace";

const scan = (html: string) =>
  scanBodyText(html, PICTURE_PLACEHOLDER, trimWhitespace);

describe("scanBodyText", () => {
  // What the editor writes, and what older notes hold: read by the scan, as the parser reads it.
  test.each([
    "<p>你好</p><p>世界</p>",
    '<p>x</p><img src="frostpad-image://img-1.png" alt="cat" data-image-name="img-1.png"><p>y</p>',
    "<img alt=' a.png '>",
    '<img alt="">',
    "<IMG ALT=x>",
    '<img alt="first" alt="second">',
    '<img title="a > b" alt="x &amp; y">',
    "<img alt=>",
    "<img alt>",
    '<p class="a"/>text<br/>more</p>',
    "<p>a&nbsp;&nbsp;b\u3000c\t</p>",
    "<p>&lt;b&gt; &amp; &quot;q&quot; &apos;s&apos; &#39; &#x4e2d; &#20013;</p>",
    "<p>fish & chips &</p>",
    '<p>go <a href="https://example.com/?a=1&amp;b=2">ex</a>!</p>',
    "<ul><li>x</li><li>y</li></ul><ol><li>z</li></ol>",
    "<b>x<p>y</b>z</p>",
    "<p>a<p>b</p></p>c",
    "<h1>t</h1><blockquote>q</blockquote><hr><div><span>s</span></div>",
    "<p>1 > 0</p>",
    "plain text, no markup",
    "",
  ])("%j", (html) => {
    const text = scan(html);
    expect(text).not.toBeNull();
    expect(text).toBe(parsedBodyText(html));
  });

  // Markup the parser reads in a way of its own: left to it.
  test.each([
    "<!-- <img src=x> -->",
    "<p>a</p></body>b<body>c",
    "<title>t</title><p>x</p>",
    "<style>p{}</style>",
    "<pre>\nx</pre>",
    "<table>a<tr><td>b</td></tr></table>",
    "<textarea><b>x</b></textarea>",
    "<o:p>x</o:p>",
    "<custom-el>x</custom-el>",
    "<image alt=x>",
    "a < b",
    "a <3",
    "</ p>",
    "<p",
    '<img alt="open',
    "&amp",
    "&copy;",
    "&AMP;",
    "&#0;",
    "&#128;",
    "&#xD800;",
    "&#;",
    "a\r\nb",
    "a\0b",
    "<img alt='&notin;'>",
    "<img alt=a'b>",
  ])("%j is left to the parser", (html) => {
    expect(scan(html)).toBeNull();
  });

  test("reads bodies made of random pieces as the parser does, or leaves them to it", () => {
    const pieces = [
      "<p>",
      "</p>",
      "<b>",
      "</b>",
      "<em>",
      "</em>",
      "<br>",
      "<span style='color: red'>",
      "</span>",
      "<li>",
      "<ul>",
      "</ul>",
      "<a href=x>",
      "</a>",
      '<img alt="pic">',
      "<img alt=' '>",
      "<img>",
      "<h2>",
      "</h2>",
      "<div>",
      "</div>",
      "<table>",
      "<td>",
      "<!--c-->",
      "<pre>",
      "text",
      " ",
      "\n",
      "中文",
      "&amp;",
      "&lt;",
      "&nbsp;",
      "&#65;",
      "&copy;",
      "&",
      "<",
      ">",
      "'",
      '"',
      "=",
      "/",
    ];
    let seed = 12345;
    const random = (n: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % n;
    };
    let scanned = 0;
    for (let round = 0; round < 3000; round++) {
      let html = "";
      const length = 1 + random(12);
      for (let k = 0; k < length; k++) html += pieces[random(pieces.length)];
      const text = scan(html);
      if (text === null) continue;
      scanned++;
      expect(text, html).toBe(parsedBodyText(html));
    }
    // Most of them are plain enough to be read without the parser.
    expect(scanned).toBeGreaterThan(1000);
  });
});
