// The request address, as the page uses it where the host serves the pages.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { invoke, LARGE_REQUEST, requestAddress } from "../../ui/shell/bridge";
import {
  listNotes,
  resolvePastedImage,
  saveNote,
  savePastedImage,
} from "../../ui/shell/commands";

interface Sent {
  url: string;
  method: string | undefined;
  body: unknown;
}

let sent: Sent[];
let posted: string[];
let answer: () => Promise<Response>;

beforeEach(() => {
  sent = [];
  posted = [];
  answer = async () => new Response('{"ok":null}');
  vi.spyOn(requestAddress, "served").mockReturnValue(true);
  vi.stubGlobal("fetch", async (url: string, init?: RequestInit) => {
    sent.push({ url, method: init?.method, body: init?.body });
    return answer();
  });
  window.webkit = {
    messageHandlers: {
      frostpad: {
        async postMessage(message: string) {
          posted.push(message);
          return '{"ok":null}';
        },
      },
    },
  };
});

afterEach(() => {
  vi.unstubAllGlobals();
  delete window.webkit;
  delete window.__frostpadRequestShared;
});

describe("the request address", () => {
  it("carries long requests; short ones and list_notes keep the message handler", async () => {
    await listNotes(null);
    await saveNote(1, "t", "<p>x</p>");
    const long = "字".repeat(LARGE_REQUEST);
    await saveNote(2, "t", long);
    expect(sent.map((s) => [s.url, s.method])).toEqual([
      ["/__frostpad/request", "POST"],
    ]);
    expect(JSON.parse(sent[0].body as string)).toEqual({
      kind: "command",
      name: "save_note",
      args: { id: 2, title: "t", content: long },
    });
    expect(posted.map((p) => JSON.parse(p).name)).toEqual([
      "list_notes",
      "save_note",
    ]);
  });

  it("sends a picture's bytes as the body and the rest in the address", async () => {
    const bytes = new Uint8Array([0, 7, 255]);
    answer = async () => new Response('{"ok":"img-1.png"}');
    await expect(savePastedImage(bytes, "png")).resolves.toBe("img-1.png");
    expect(sent[0].body).toBe(bytes);
    const query = new URL(sent[0].url, "app://localhost").searchParams;
    expect(JSON.parse(query.get("request")!)).toEqual({
      kind: "command",
      name: "save_pasted_image",
      args: { extension: "png" },
    });
  });

  it.each<[string, () => Promise<Response>, string | RegExp]>([
    [
      "an error answer",
      async () => new Response('{"error":"图片数据为空"}'),
      "图片数据为空",
    ],
    [
      "a refused request",
      async () => {
        throw new TypeError("Load failed");
      },
      "Load failed",
    ],
    [
      "a body that is not JSON",
      async () => new Response("<html>"),
      /Malformed reply/,
    ],
  ])("rejects with a bare string for %s", async (_case, reply, expected) => {
    answer = reply;
    const failure = await invoke("command", "x", {}, "address").catch(
      (e: unknown) => e,
    );
    expect(typeof failure).toBe("string");
    expect(failure).toMatch(expected);
  });
});

describe("requests on both ways", () => {
  // The host handles requests in the order they reach it, and the two ways do not
  // keep order between them: a save sent on one must not overtake one sent earlier
  // on the other, or the older text would be stored last.
  it.each(["message first", "address first"] as const)(
    "reach the host in the order sent (%s)",
    async (order) => {
      const held: Array<() => void> = [];
      const hold = <T>(value: T) =>
        new Promise<T>((resolve) => held.push(() => resolve(value)));
      window.webkit!.messageHandlers!.frostpad!.postMessage = (message) => {
        posted.push(message);
        return hold('{"ok":null}');
      };
      answer = () => hold(new Response('{"ok":null}'));
      const arrived = () => [
        ...posted.map((p) => JSON.parse(p).args.id as number),
        ...sent.map((s) => JSON.parse(s.body as string).args.id as number),
      ];
      const long = "字".repeat(LARGE_REQUEST);
      const [first, second] =
        order === "message first" ? ["<p>a</p>", long] : [long, "<p>a</p>"];
      const saves = [
        saveNote(1, "t", first),
        saveNote(2, "t", second),
        saveNote(3, "t", second),
      ];
      await new Promise((resolve) => setTimeout(resolve, 0));
      // Only the first is out; the others wait for its answer.
      expect(arrived()).toEqual([1]);
      held.shift()!();
      await new Promise((resolve) => setTimeout(resolve, 0));
      // Then both that share the other way go at once.
      expect(arrived().sort()).toEqual([1, 2, 3]);
      held.splice(0).forEach((release) => release());
      await Promise.all(saves);
    },
  );
});

describe("the pages' extension", () => {
  let shared: string[];
  let reply: (
    request: string,
    onReply: (reply: string | null, error?: string) => void,
  ) => void;

  beforeEach(() => {
    shared = [];
    reply = (_request, onReply) => onReply('{"ok":[]}');
    window.__frostpadRequestShared = (request, onReply) => {
      shared.push(request);
      reply(request, onReply);
    };
  });

  it("carries the note list and pictures, and only where it is loaded", async () => {
    await listNotes(null);
    await saveNote(1, "t", "<p>x</p>");
    await resolvePastedImage("img-1.png");
    expect(shared.map((r) => JSON.parse(r).name)).toEqual([
      "list_notes",
      "resolve_pasted_image",
    ]);
    expect(posted.map((p) => JSON.parse(p).name)).toEqual(["save_note"]);
    delete window.__frostpadRequestShared;
    await listNotes(null);
    expect(posted.map((p) => JSON.parse(p).name)).toEqual([
      "save_note",
      "list_notes",
    ]);
  });

  it("takes the rest of a list in parts through it", async () => {
    window.webkit!.messageHandlers!.frostpad!.postMessage = async (message) => {
      posted.push(message);
      return '{"ok":[1,2],"more":7}';
    };
    reply = (_request, onReply) => onReply('{"ok":[3]}');
    const first: unknown[] = [];
    const notes = await listNotes(null, (part) => first.push(...part));
    expect(notes).toEqual([1, 2, 3]);
    expect(first).toEqual([1, 2]);
    expect(JSON.parse(shared[0])).toEqual({
      kind: "shell",
      name: "answer.rest",
      args: { id: 7 },
    });
  });

  it.each<[string, string | null, string | undefined, string | RegExp]>([
    ["an error answer", '{"error":"数据库已锁定"}', undefined, "数据库已锁定"],
    ["no answer", null, "the host did not answer: gone", /did not answer/],
    ["a reply that is not JSON", "{", undefined, /Malformed reply/],
  ])(
    "rejects with a bare string for %s",
    async (_case, text, error, expected) => {
      reply = (_request, onReply) => onReply(text, error);
      const failure = await listNotes(null).catch((e: unknown) => e);
      expect(typeof failure).toBe("string");
      expect(failure).toMatch(expected);
    },
  );
});
