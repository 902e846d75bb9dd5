import { afterEach, describe, expect, it } from "vitest";
import {
  HostFailure,
  invoke,
  invokeInParts,
  wellFormedJson,
} from "../../ui/shell/bridge";

function handlerReplying(reply: () => Promise<unknown>, posted: unknown[]) {
  window.webkit = {
    messageHandlers: {
      frostpad: {
        postMessage(message: string) {
          posted.push(message);
          return reply();
        },
      },
    },
  };
}

afterEach(() => {
  delete window.webkit;
});

describe("invoke", () => {
  it("posts one JSON text with kind, name and args", async () => {
    const posted: unknown[] = [];
    handlerReplying(async () => '{"ok":null}', posted);
    await invoke("command", "save_note", {
      id: 3,
      title: "t",
      content: "<p></p>",
    });
    await invoke("shell", "event.ready");
    expect(posted.every((p) => typeof p === "string")).toBe(true);
    expect(posted.map((p) => JSON.parse(p as string))).toEqual([
      {
        kind: "command",
        name: "save_note",
        args: { id: 3, title: "t", content: "<p></p>" },
      },
      { kind: "shell", name: "event.ready", args: {} },
    ]);
  });

  it.each([
    ['{"ok":[1,2]}', [1, 2]],
    ['{"ok":null}', null],
    ['{"ok":"img-1.png"}', "img-1.png"],
  ])("resolves the ok value of %s", async (reply, expected) => {
    handlerReplying(async () => reply, []);
    await expect(invoke("command", "x")).resolves.toEqual(expected);
  });

  it.each<[string, () => Promise<unknown>, string | RegExp]>([
    [
      "an error reply",
      async () => '{"error":"找不到主窗口。"}',
      "找不到主窗口。",
    ],
    [
      "a rejected post",
      async () => {
        throw new Error("Operation not supported");
      },
      "Operation not supported",
    ],
    ["a reply that is not text", async () => ({ ok: 1 }), /Malformed reply/],
    ["a reply that is not JSON", async () => "<html>", /Malformed reply/],
    ["a reply with neither key", async () => '{"result":1}', /Malformed reply/],
  ])("rejects with a bare string for %s", async (_case, reply, expected) => {
    handlerReplying(reply, []);
    const failure = await invoke("command", "x").then(
      () => {
        throw new Error("expected a rejection");
      },
      (error: unknown) => error,
    );
    expect(typeof failure).toBe("string");
    expect(failure).toMatch(expected);
  });

  it("rejects with the message and the cause when the host names the cause", async () => {
    handlerReplying(
      async () => '{"error":"database or disk is full","kind":"full"}',
      [],
    );
    const failure = await invoke("command", "save_note").catch(
      (e: unknown) => e,
    );
    expect(failure).toBeInstanceOf(HostFailure);
    expect(failure).toMatchObject({
      message: "database or disk is full",
      kind: "full",
    });
    expect(String(failure)).toBe("database or disk is full");
  });

  it("rejects with a string when there is no message channel", async () => {
    const failure = await invoke("command", "list_notes").catch(
      (e: unknown) => e,
    );
    expect(typeof failure).toBe("string");
    expect(failure).toMatch(/not available/);
  });

  it("rejects with a string for arguments that are not JSON", async () => {
    handlerReplying(async () => '{"ok":null}', []);
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    const failure = await invoke("command", "x", cyclic).catch(
      (e: unknown) => e,
    );
    expect(typeof failure).toBe("string");
  });
});

describe("an answer in parts", () => {
  it("hands over the first part, then resolves with the whole array in order", async () => {
    const posted: unknown[] = [];
    const replies = [
      '{"ok":[1,2],"more":7}',
      '{"ok":[3,{"more":9}],"more":8}',
      '{"ok":[]}',
    ];
    handlerReplying(async () => replies.shift(), posted);
    const firsts: number[][] = [];
    const whole = await invokeInParts<number>(
      "list_notes",
      { query: null },
      2,
      (f) => firsts.push(f),
    );
    expect(firsts).toEqual([[1, 2]]);
    expect(whole).toEqual([1, 2, 3, { more: 9 }]);
    expect(posted).toEqual([
      '{"kind":"command","name":"list_notes","firstPart":2,"args":{"query":null}}',
      '{"kind":"shell","name":"answer.rest","args":{"id":7}}',
      '{"kind":"shell","name":"answer.rest","args":{"id":8}}',
    ]);
  });

  it.each<[string, string[], unknown]>([
    ["a short answer comes whole", ['{"ok":[1]}'], [1]],
    ["a failure rejects", ['{"error":"数据库已锁定"}'], "数据库已锁定"],
    [
      "a lost second part rejects",
      ['{"ok":[1],"more":3}', '{"error":"answer.rest: no such part"}'],
      "answer.rest: no such part",
    ],
    [
      "a later part's failure rejects",
      [
        '{"ok":[1],"more":3}',
        '{"ok":[2],"more":4}',
        '{"error":"out of memory"}',
      ],
      "out of memory",
    ],
  ])("%s", async (_case, replies, expected) => {
    handlerReplying(async () => replies.shift(), []);
    const outcome = await invokeInParts("list_notes", {}, 1, () => {}).catch(
      (e: unknown) => e,
    );
    expect(outcome).toEqual(expected);
  });
});

describe("well-formed JSON text", () => {
  it.each<[string, string]>([
    ["lone high surrogate", "a\ud800b"],
    ["lone low surrogate", "\udc00"],
    ["two lone halves in a row", "\ud800\ud800\udbff"],
    ["after an escaped backslash", "\\\ud800"],
  ])("%s becomes U+FFFD and parses strictly", (_, text) => {
    const json = wellFormedJson(JSON.stringify({ content: text }));
    expect(json).not.toMatch(/\\ud[89a-f]/i);
    const parsed = JSON.parse(json) as { content: string };
    expect(parsed.content).toBe(text.replace(/[\ud800-\udfff]/g, "\ufffd"));
  });

  it.each<[string, string]>([
    ["emoji pairs", "😀 笔记"],
    ["a literal backslash-u text", "\\ud800 is not an escape here"],
    ["plain text", "<p>hello</p>"],
  ])("%s pass unchanged", (_, text) => {
    const json = JSON.stringify({ content: text });
    expect(wellFormedJson(json)).toBe(json);
  });
});
