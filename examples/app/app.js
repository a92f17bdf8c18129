// The order desk: everything it shows comes from the host through cefQuery, and the host can
// call into it by name (CallJs).
const { createApp, ref } = Vue;

// The host's answers are text; a JSON document arrives as it was sent.
function parseAnswer(text) {
  try {
    return JSON.parse(text);
  } catch (error) {
    return text;
  }
}

const app = createApp({
  template: "#app-template",
  setup() {
    const orders = ref([]);
    const ordersState = ref("waiting for the host");
    const question = ref("");
    const answer = ref("");
    const draftState = ref("no draft yet");
    const greeting = ref("");

    // One persistent query: the host pushes the whole list whenever it changes, until the page
    // cancels it.
    let updates = 0;
    const ordersQuery = ref(
      cefQuery({
        request: "orders",
        persistent: true,
        onSuccess(response) {
          orders.value = parseAnswer(response);
          ordersState.value = "updates: " + ++updates;
          console.log("[app] orders update", updates, "with", orders.value.length, "orders");
        },
        onFailure(code, message) {
          ordersState.value = "orders failed: " + code + " " + message;
        },
      })
    );

    function stopOrders() {
      const cancelled = cefQueryCancel(ordersQuery.value);
      ordersQuery.value = 0;
      ordersState.value = "stopped after " + updates + " updates";
      console.log("[app] orders cancelled:", cancelled);
    }

    function ask() {
      const asked = question.value;
      answer.value = "asking...";
      cefQuery({
        request: "ask:" + asked,
        onSuccess(response) {
          const reply = parseAnswer(response);
          answer.value = reply.answer;
          console.log("[app] answered:", asked, "->", reply.answer);
        },
        onFailure(code, message) {
          answer.value = "refused (" + code + "): " + message;
          console.log("[app] refused:", asked, "->", code, message);
        },
      });
      question.value = "";
    }

    // The session object is not kept: once the engine collects it the host hears it released.
    function openDraft() {
      const draft = cefNewSession("order-draft");
      draftState.value = "draft " + draft.sessionId + " opened and dropped";
      console.log("[app] draft session", draft.name, draft.sessionId);
    }

    // Called by the host with CallJs; every argument arrives as a string.
    window.greet = function (who) {
      greeting.value = "Hello, " + who;
      console.log("[app] greeted by the host:", who);
    };

    return {
      title: "Order desk",
      orders,
      ordersState,
      ordersQuery,
      stopOrders,
      question,
      answer,
      ask,
      draftState,
      openDraft,
      greeting,
    };
  },
});

window.orderDesk = app.mount("#app");
